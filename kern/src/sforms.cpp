// Special forms: the walkers of an argument-form list, the control and
// binding fsubrs of the interpreter, and the small built-in functions
// registered beside them.  The definition forms live in defs.cpp.
//
// An fsubr receives the cdr of its form unevaluated.  The form itself sits
// on the value stack while eval runs the fsubr, so its cells stay alive;
// the fsubrs still protect the tails they hold across evaluation, because
// the walkers are also used on lists that native callers build.
#include "sforms.h"

#include "bind.h"
#include "cons.h"
#include "err.h"
#include "eval.h"
#include "gcprotect.h"
#include "inisym.h"
#include "stack.h"
#include "symbol.h"

// ---- argument-form lists -------------------------------------------------------

LispObject pop_arg(LispObject& forms) {
  if (forms == NIL) too_few_arguments();
  if (!list_cell_p(forms)) lisp_error("invalid argument list:", forms);
  LispObject x = car_ref(forms);
  forms = cdr_ref(forms);
  return x;
}

LispObject pop_eval_arg(LispObject& forms) {
  GcProtect gp(forms);
  LispObject x = pop_arg(forms);
  return eval(x);
}

// The rest of the body is protected only while a form runs before it: the
// last form (often the only one) runs with nothing held.
LispObject progn(LispObject body) {
  GcProtectLater gp(body);
  LispObject v = NIL;
  while (list_cell_p(body)) {
    LispObject form = car_ref(body);
    body = cdr_ref(body);
    if (body != NIL) gp.arm();
    v = eval(form);
  }
  if (body != NIL) lisp_error("form body isn't true list:", body);
  return v;
}

void end_args(LispObject forms) {
  if (forms == NIL) return;
  if (list_cell_p(forms)) too_many_arguments();
  lisp_error("invalid argument list:", forms);
}

namespace {

// The single argument form of (op x).
LispObject only_arg(LispObject forms) {
  LispObject x = pop_arg(forms);
  end_args(forms);
  return x;
}

// ---- quotation -------------------------------------------------------------------

LispObject lisp_quote(LispObject forms) { return only_arg(forms); }

// The interpreter has no lexical closures: (function x) is x itself.
LispObject lisp_function(LispObject forms) {
  LispObject x = only_arg(forms);
  if (symbolp(x) || (consp(x) && car_ref(x) == sym_lambda)) return x;
  lisp_error("bad function:", x);
}

LispObject lisp_locq(LispObject forms) { return symbol_arg(only_arg(forms)); }

// ---- control ---------------------------------------------------------------------

// (if test then else...).  The shape is checked before the test runs, so a
// malformed form has no side effects.  The branches are read again from
// their cell after the test, so one protection slot holds both alive while
// it runs.
LispObject lisp_if(LispObject forms) {
  LispObject test = pop_arg(forms);
  LispObject branches = forms;
  pop_arg(forms);
  bool passed;
  {
    GcProtect gp(branches);
    passed = eval(test) != NIL;
  }
  if (passed) return eval(car_ref(branches));
  LispObject rest = cdr_ref(branches);
  if (list_cell_p(rest) && cdr_ref(rest) == NIL) return eval(car_ref(rest));  // a single else form
  return progn(rest);
}

// (while test body...): nil.  The loop polls the user break itself: a test
// and body of atoms evaluate without the evaluator's countdown.
LispObject lisp_while(LispObject forms) {
  LispObject test = pop_arg(forms);
  GcProtect gp(test, forms);
  while (eval(test) != NIL) {
    progn(forms);
    poll_user_break();
  }
  return NIL;
}

// (cond clause...): the first clause whose test is non-nil gives the progn
// of its remaining forms, or the test's value when there are none.
LispObject lisp_cond(LispObject forms) {
  GcProtect gp(forms);
  while (forms != NIL) {
    LispObject clause = pop_arg(forms);
    if (!list_cell_p(clause)) bad_type("consp", clause);
    GcProtect gp_clause(clause);
    LispObject v = pop_eval_arg(clause);
    if (v == NIL) continue;
    return clause == NIL ? v : progn(clause);
  }
  return NIL;
}

// The walk of and / or: evaluates until a value v with stop(v), answering
// it; the last value when none stops; empty for no forms.
template <class Stop>
LispObject eval_until(LispObject forms, LispObject empty, Stop stop) {
  GcProtect gp(forms);
  LispObject v = empty;
  for (; list_cell_p(forms); forms = cdr_ref(forms)) {
    v = eval(car_ref(forms));
    if (stop(v)) return v;
  }
  if (forms != NIL) lisp_error("bad list:", forms);
  return v;
}

LispObject lisp_and(LispObject forms) {
  return eval_until(forms, T, [](LispObject v) { return v == NIL; });
}

LispObject lisp_or(LispObject forms) {
  return eval_until(forms, NIL, [](LispObject v) { return v != NIL; });
}

// ---- assignment and binding ---------------------------------------------------------

// (setq s e ...): each pair is assigned before the next value form runs.
LispObject lisp_setq(LispObject forms) {
  GcProtect gp(forms);
  LispObject v = NIL;
  while (forms != NIL) {
    LispObject s = symbol_arg(pop_arg(forms));
    GcProtect gp_s(s);
    v = pop_eval_arg(forms);
    symbol_assign(s, v);
  }
  return v;
}

// Pushes the (place, value) pair of one element of a let binding list.
void push_binding_pair(LispObject element) {
  LispObject place = element;
  LispObject v = NIL;
  if (list_cell_p(element)) {
    LispObject rest = cdr_ref(element);
    place = symbol_arg(car_ref(element));
    GcProtect gp(place);
    v = pop_eval_arg(rest);  // elements after the value form are ignored
  } else if (!symbolp(element)) {
    lisp_error("bad binding:", element);
  }
  GcProtect gp(place, v);
  stack_push(value_stack, place);
  stack_push(value_stack, v);
}

// (let bindings body...).  Every value form runs before any binding is
// made, so the value forms see the outer bindings; the pairs wait on the
// value stack.  The bindings are undone when the body ends or a jump
// leaves it.
LispObject lisp_let(LispObject forms) {
  GcProtect gp(forms);
  LispObject b = pop_arg(forms);
  if (!listp(b)) bad_type("listp", b);
  GcProtect gp_b(b);
  std::uint32_t pairs = 0;
  for (; list_cell_p(b); b = cdr_ref(b), ++pairs) push_binding_pair(car_ref(b));
  if (b != NIL) lisp_error("bad list:", b);
  BindScope scope;
  bind_pairs_from(value_stack, pairs);
  return progn(forms);
}

// ---- built-in functions ------------------------------------------------------------

LispObject lisp_eq(LispObject a, LispObject b) { return lisp_bool(a == b); }
LispObject lisp_equal_fn(LispObject a, LispObject b) { return lisp_bool(lisp_equal(a, b)); }

LispObject lisp_type_of(LispObject o) {
  if (o == NIL) return sym_null;
  return lisp_type_descriptor(o)->type_of(o);
}

// (set s v): setq with both arguments evaluated by the caller.
LispObject lisp_set(int argc, LispObject* argv) {
  check_argc(argc, 2, 2);
  LispObject s = symbol_arg(argv[0]);
  LispObject v = argv[1];
  GcProtect gp(s, v);
  symbol_assign(s, v);
  return v;
}

LispObject lisp_kwote(LispObject o) { return cons(sym_quote, cons(o, NIL)); }

// (exit [code]) and (quit [code]): the code (0 without one) becomes the
// status the process is asked to end with; the exit unwinding never comes
// back.
LispObject lisp_exit(int argc, LispObject* argv) {
  check_argc(argc, 0, 1);
  LispObject code = argc == 1 ? argv[0] : NIL;
  if (code != NIL && !fixnump(code)) bad_type("fixnump:", code);
  exit_unwind(code != NIL ? fixnum_value(code) : 0);
}

}  // namespace

LISP_FSUBR_VAR(sym_quote, lisp_quote);
LISP_FSUBR("function", lisp_function);
LISP_FSUBR("locq", lisp_locq);
LISP_FSUBR("progn", progn);
LISP_FSUBR("if", lisp_if);
LISP_FSUBR("while", lisp_while);
LISP_FSUBR("cond", lisp_cond);
LISP_FSUBR("and", lisp_and);
LISP_FSUBR("or", lisp_or);
LISP_FSUBR("setq", lisp_setq);
LISP_FSUBR("let", lisp_let);
LISP_FSUBR("fluid-let", lisp_let);  // all interpreted binding is dynamic

LISP_SUBR("eq", lisp_eq);
LISP_SUBR("equal", lisp_equal_fn);
LISP_SUBR("type-of", lisp_type_of);
LISP_SUBR("set", lisp_set);
LISP_SUBR("kwote", lisp_kwote);
LISP_SUBR("exit", lisp_exit);
LISP_SUBR("quit", lisp_exit);
