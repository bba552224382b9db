// Conses: the cons type (marking, equality, printing) and the constructor
// of weak conses.  The list library builds on these.
#include "lcons.h"

#include "../dm/gc.h"
#include "../io/print.h"
#include "../src/eval.h"
#include "../src/nstack.h"
#include "../src/symbol.h"

namespace {

LispObject sym_cons_type = NIL;  // filled when the type registry is linked

}  // namespace

TypeDescriptor cons_type(&sym_cons_type, "cons", mark_list, type_of_registered, print_list, equal_list, nullptr,
                         TID_CONS);
FixedPool cons_pool(16, &cons_type, 20, 70);

LispObject wcons(LispObject a, LispObject d) {
  GcProtect gp(a, d);
  LispObject c = wcons_pool.alloc();
  car_ref(c) = a;
  cdr_ref(c) = d;
  return c;
}

// Every nested comparison of the types' equality operations comes through
// here, so this is where the native stack depth is checked.
bool lisp_equal_slow(LispObject a, LispObject b) {
  check_native_depth();
  if (lisp_type_id(a) != lisp_type_id(b)) return false;
  TypeDescriptor::EqualFn eq = lisp_type_descriptor(a)->equal;
  return eq != nullptr && eq(a, b);
}

// Walks both lists while the first is at a list cell; the tails left over
// must then be equal themselves.  Like every list walker it polls for a
// break, so comparing two circular lists can be interrupted.
bool equal_list(LispObject a, LispObject b) {
  GcProtect gp(a, b);  // a break hook may run Lisp code
  while (list_cell_p(a)) {
    if (!list_cell_p(b) || !lisp_equal(car_ref(a), car_ref(b))) return false;
    a = cdr_ref(a);
    b = cdr_ref(b);
    poll_user_break();
  }
  return lisp_equal(a, b);
}

// "(" elements ")" with " . " before a non-list tail.  At the depth of
// *print-level* only "( ... )" is written; after *print-length* elements,
// or once the printer's length bound is spent (a circular list), the walk
// stops with " ... ".  The depth is left as it is when an element's
// printing jumps out: the next top-level print starts again from 0.
void print_list(LispObject o, Printer& p) {
  GcProtect gp(o);  // printing an element may allocate (a symbol's first name)
  p.write("(");
  if (p.level_exhausted()) {
    p.write(" ... )");
    return;
  }
  p.enter_level();
  const int limit = p.length_limit();
  for (int written = 0; list_cell_p(o); o = cdr_ref(o), ++written) {
    if (written == limit || p.spent()) {
      p.write(" ... ");
      o = NIL;  // the elements left are not shown, nor their tail
      break;
    }
    if (written > 0) p.write(" ");
    p.print(car_ref(o));
    poll_user_break();
  }
  if (o != NIL) {
    p.write(" . ");
    p.print(o);
  }
  p.leave_level();
  p.write(")");
}
