// Conses: the cons type (marking, equality, printing) and the constructors
// of conses and weak conses.  The list library builds on these.
#include "lcons.h"

#include "../dm/gc.h"
#include "../io/print.h"
#include "../src/symbol.h"

namespace {

LispObject sym_cons_type = NIL;  // filled when the type registry is linked

// Iterative along the cdrs, so long lists cost no native stack; only cars
// recurse.
void mark_cons(LispObject c) {
  for (;;) {
    set_mark(c);
    mark(car_ref(c));
    LispObject d = cdr_ref(c);
    if (!consp(d) || markedp(d)) {
      mark(d);
      return;
    }
    c = d;
  }
}

inline bool list_cell_p(LispObject o) { return o != NIL && (consp(o) || wconsp(o)); }

}  // namespace

TypeDescriptor cons_type(&sym_cons_type, "cons", mark_cons, type_of_registered, print_list, equal_list, nullptr,
                         TID_CONS);
FixedPool cons_pool(16, &cons_type, 20, 70);

LispObject cons(LispObject a, LispObject d) {
  GcProtect gp(a, d);
  LispObject c = cons_pool.alloc();
  car_ref(c) = a;
  cdr_ref(c) = d;
  return c;
}

LispObject wcons(LispObject a, LispObject d) {
  GcProtect gp(a, d);
  LispObject c = wcons_pool.alloc();
  car_ref(c) = a;
  cdr_ref(c) = d;
  return c;
}

bool lisp_equal(LispObject a, LispObject b) {
  if (a == b) return true;
  if (a == NIL || b == NIL || lisp_type_id(a) != lisp_type_id(b)) return false;
  TypeDescriptor::EqualFn eq = lisp_type_descriptor(a)->equal;
  return eq != nullptr && eq(a, b);
}

// Walks both lists while the first is at a list cell; the tails left over
// must then be equal themselves.
bool equal_list(LispObject a, LispObject b) {
  while (list_cell_p(a)) {
    if (!list_cell_p(b) || !lisp_equal(car_ref(a), car_ref(b))) return false;
    a = cdr_ref(a);
    b = cdr_ref(b);
  }
  return lisp_equal(a, b);
}

void print_list(LispObject o, Printer& p) {
  GcProtect gp(o);  // printing an element may allocate (a symbol's first name)
  p.write("(");
  for (bool first = true; list_cell_p(o); o = cdr_ref(o), first = false) {
    if (!first) p.write(" ");
    p.print(car_ref(o));
  }
  if (o != NIL) {
    p.write(" . ");
    p.print(o);
  }
  p.write(")");
}
