// List predicates and accessors: car and cdr and their compositions, the
// field setters, and the locations of a cons's two slots.  These accept
// true conses only; weak conses are atoms to them.
#include "../src/err.h"
#include "../src/inisym.h"
#include "../src/location.h"
#include "llist.h"

namespace {

LispObject lisp_consp(LispObject o) { return lisp_bool(consp(o)); }
LispObject lisp_listp(LispObject o) { return lisp_bool(o == NIL || consp(o)); }
LispObject lisp_atom(LispObject o) { return lisp_bool(!consp(o)); }

LispObject lisp_endp(LispObject o) {
  if (o == NIL) return T;
  if (list_cell_p(o)) return NIL;
  bad_list(o);
}

// One step of car / cdr and of the two-letter compositions.
inline LispObject car_step(LispObject o) {
  if (consp(o)) return car_ref(o);
  if (o != NIL) bad_type("listp", o);
  return NIL;
}
inline LispObject cdr_step(LispObject o) {
  if (consp(o)) return cdr_ref(o);
  if (o != NIL) bad_type("listp", o);
  return NIL;
}

LispObject lisp_car(LispObject o) { return car_step(o); }
LispObject lisp_cdr(LispObject o) { return cdr_step(o); }
LispObject lisp_caar(LispObject o) { return car_step(car_step(o)); }
LispObject lisp_cadr(LispObject o) { return car_step(cdr_step(o)); }
LispObject lisp_cdar(LispObject o) { return cdr_step(car_step(o)); }
LispObject lisp_cddr(LispObject o) { return cdr_step(cdr_step(o)); }

// The three- and four-letter compositions share one walk driven by a step
// code: one nibble per letter, 0xA for car and 0xD for cdr, the lowest
// nibble first (the letter next to the "r").  The hexadecimal code reads
// like the name: caadr is 0xAAD.
LispObject cxr_walk(LispObject o, unsigned code) {
  for (; code != 0; code >>= 4) {
    if (o == NIL) return NIL;
    if (!consp(o)) lisp_error("bad argument type:", o);
    o = (code & 0xF) == 0xA ? car_ref(o) : cdr_ref(o);
  }
  return o;
}
template <unsigned Code> LispObject cxr(LispObject o) { return cxr_walk(o, Code); }

LispObject cons_arg(LispObject o) {
  if (!consp(o)) bad_type("consp", o);
  return o;
}

LispObject lisp_car_location(int argc, LispObject* argv) {
  check_argc(argc, 1, 1);
  return make_location(cons_arg(argv[0]), CONS_CAR_AT);
}
LispObject lisp_cdr_location(int argc, LispObject* argv) {
  check_argc(argc, 1, 1);
  return make_location(cons_arg(argv[0]), CONS_CDR_AT);
}

LispObject lisp_rplaca(LispObject c, LispObject v) {
  car_ref(cons_arg(c)) = v;
  return c;
}
LispObject lisp_rplacd(LispObject c, LispObject v) {
  cdr_ref(cons_arg(c)) = v;
  return c;
}
LispObject lisp_setcar(LispObject c, LispObject v) { return car_ref(cons_arg(c)) = v; }
LispObject lisp_setcdr(LispObject c, LispObject v) { return cdr_ref(cons_arg(c)) = v; }

LispObject lisp_eqcar(LispObject x, LispObject item) {
  if (x == NIL) return lisp_bool(item == NIL);
  return lisp_bool(consp(x) && car_ref(x) == item);
}

}  // namespace

LISP_SUBR("consp", lisp_consp);
LISP_SUBR("listp", lisp_listp);
LISP_SUBR("atom", lisp_atom);
LISP_SUBR("endp", lisp_endp);
LISP_SUBR("car", lisp_car);
LISP_SUBR("cdr", lisp_cdr);
LISP_SUBR("caar", lisp_caar);
LISP_SUBR("cadr", lisp_cadr);
LISP_SUBR("cdar", lisp_cdar);
LISP_SUBR("cddr", lisp_cddr);

LISP_SUBR("caaar", cxr<0xAAA>);
LISP_SUBR("caadr", cxr<0xAAD>);
LISP_SUBR("cadar", cxr<0xADA>);
LISP_SUBR("caddr", cxr<0xADD>);
LISP_SUBR("cdaar", cxr<0xDAA>);
LISP_SUBR("cdadr", cxr<0xDAD>);
LISP_SUBR("cddar", cxr<0xDDA>);
LISP_SUBR("cdddr", cxr<0xDDD>);
LISP_SUBR("caaaar", cxr<0xAAAA>);
LISP_SUBR("caaadr", cxr<0xAAAD>);
LISP_SUBR("caadar", cxr<0xAADA>);
LISP_SUBR("caaddr", cxr<0xAADD>);
LISP_SUBR("cadaar", cxr<0xADAA>);
LISP_SUBR("cadadr", cxr<0xADAD>);
LISP_SUBR("caddar", cxr<0xADDA>);
LISP_SUBR("cadddr", cxr<0xADDD>);
LISP_SUBR("cdaaar", cxr<0xDAAA>);
LISP_SUBR("cdaadr", cxr<0xDAAD>);
LISP_SUBR("cdadar", cxr<0xDADA>);
LISP_SUBR("cdaddr", cxr<0xDADD>);
LISP_SUBR("cddaar", cxr<0xDDAA>);
LISP_SUBR("cddadr", cxr<0xDDAD>);
LISP_SUBR("cdddar", cxr<0xDDDA>);
LISP_SUBR("cddddr", cxr<0xDDDD>);

LISP_SUBR("car&", lisp_car_location);
LISP_SUBR("cdr&", lisp_cdr_location);
LISP_SUBR("rplaca", lisp_rplaca);
LISP_SUBR("rplacd", lisp_rplacd);
LISP_SUBR("setcar", lisp_setcar);
LISP_SUBR("setcdr", lisp_setcdr);
LISP_SUBR("eqcar", lisp_eqcar);
