// Closures: a compiled procedure paired with the environment chain it
// captured.  The type (marking, equality, printing), its constructor and
// its Lisp functions.
#include "../dm/dm.h"
#include "../dm/gc.h"
#include "../io/print.h"
#include "cons.h"
#include "err.h"
#include "eval.h"
#include "inisym.h"
#include "symbol.h"

namespace {

LispObject sym_closure_type = NIL;  // filled when the type registry is linked

void mark_closure(LispObject c) {
  set_mark(c);
  mark(closure_procedure(c));
  mark(closure_environment(c));
}

bool equal_closure(LispObject a, LispObject b) {
  return lisp_equal(closure_procedure(a), closure_procedure(b)) &&
         lisp_equal(closure_environment(a), closure_environment(b));
}

// "#<closure @c procedure>"; under %al-print% the procedure alone.
void print_closure(LispObject c, Printer& p) {
  GcProtect gp(c);  // printing may allocate
  if (sym_al_print && symbol_value(sym_al_print) != NIL) {
    p.print(closure_procedure(c));
    return;
  }
  p.write("#<");
  print_object_header(c, p);
  p.write(" ");
  p.print(closure_procedure(c));
  p.write(">");
}

}  // namespace

TypeDescriptor closure_type(&sym_closure_type, "closure", mark_closure, type_of_registered, print_closure,
                            equal_closure, nullptr, TID_CLOSURE);
FixedPool closure_pool(16, &closure_type, 20, 70);

LispObject make_closure(LispObject procedure, LispObject environment) {
  GcProtect gp(procedure, environment);
  LispObject c = closure_pool.alloc();
  closure_procedure(c) = procedure;
  closure_environment(c) = environment;
  return c;
}

// ---- Lisp functions --------------------------------------------------------------

namespace {

LispObject closure_arg(LispObject o) {
  if (!closurep(o)) bad_type("closurep", o);
  return o;
}

LispObject lisp_make_closure(LispObject procedure, LispObject environment) {
  if (!typep(procedure, TID_XSUBR)) bad_type("xsubrp", procedure);
  if (environment != NIL && !consp(environment)) bad_type("listp", environment);
  return make_closure(procedure, environment);
}

LispObject lisp_closure_procedure(LispObject c) { return closure_procedure(closure_arg(c)); }
LispObject lisp_closure_environment(LispObject c) { return closure_environment(closure_arg(c)); }
LispObject lisp_closurep(LispObject o) { return lisp_bool(closurep(o)); }

}  // namespace

LISP_SUBR("make-closure", lisp_make_closure);
LISP_SUBR("closure-procedure", lisp_closure_procedure);
LISP_SUBR("closure-environment", lisp_closure_environment);
LISP_SUBR("closurep", lisp_closurep);
