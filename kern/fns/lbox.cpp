// Boxes: the box type (marking, equality, printing), the "#&" read syntax
// and the Lisp library of boxes.
#include "lbox.h"

#include "../dm/gc.h"
#include "../io/print.h"
#include "../io/reader.h"
#include "../io/stream.h"
#include "../src/err.h"
#include "../src/inisym.h"
#include "../src/location.h"
#include "../src/symbol.h"
#include "lcons.h"

DEFSSYM(sym_rntm_box, "_rntm-box");

namespace {

LispObject sym_box_type = NIL;  // filled when the type registry is linked

void mark_box(LispObject b) {
  set_mark(b);
  mark(box_content(b));
}

bool equal_box(LispObject a, LispObject b) { return lisp_equal(box_content(a), box_content(b)); }

// "#&" and the content, which reads back through the "#&" syntax.
void print_box(LispObject b, Printer& p) {
  GcProtect gp(b);  // printing the content may allocate
  p.write("#&");
  p.print(box_content(b));
}

}  // namespace

TypeDescriptor box_type(&sym_box_type, "box", mark_box, type_of_registered, print_box, equal_box, nullptr,
                        TID_BOX);
FixedPool box_pool(12, &box_type, 40, 80);

LispObject make_box(LispObject content) {
  GcProtect gp(content);
  LispObject b = box_pool.alloc();
  box_content(b) = content;
  return b;
}

LispObject box_arg(LispObject o) {
  if (!boxp(o)) bad_type("boxp", o);
  return o;
}

namespace {

// The dispatch entry of "&": the next object, read as a nested read, in a
// new box.
LispObject lisp_rntm_box(int argc, LispObject* argv) {
  check_argc(argc, 2, 3);
  LispObject s = input_stream_arg(argv[0]);
  fixnum_arg(argv[1]);
  return make_box(read_top(s, true));
}

void install_box_syntax() { install_dispatch('&', symbol_value(sym_rntm_box)); }
INIT_HOOK(1, install_box_syntax);

LispObject lisp_box(LispObject o) { return make_box(o); }
LispObject lisp_boxp(LispObject o) { return lisp_bool(boxp(o)); }
LispObject lisp_unbox(LispObject b) { return box_content(box_arg(b)); }
LispObject lisp_unbox_location(LispObject b) { return make_location(box_arg(b), BOX_CONTENT_AT); }
LispObject lisp_unbox_set(LispObject b, LispObject x) { return box_content(box_arg(b)) = x; }

}  // namespace

LISP_SUBR_VAR(sym_rntm_box, lisp_rntm_box);
LISP_SUBR("box", lisp_box);
LISP_SUBR("boxp", lisp_boxp);
LISP_SUBR("unbox", lisp_unbox);
LISP_SUBR("unbox&", lisp_unbox_location);
LISP_SUBR("unbox<-", lisp_unbox_set);
