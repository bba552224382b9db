// The Lisp functions of the evaluator: eval, funcall and apply, the
// switches, the register inspectors, the declaration forms `the` and
// `eval-when`, and the predicates and accessors of built-in function
// objects.
#include "cons.h"
#include "counted.h"
#include "err.h"
#include "eval.h"
#include "inisym.h"
#include "sforms.h"
#include "stack.h"
#include "symbol.h"

LispObject flip_switch(bool& flag, int argc, LispObject* argv) {
  check_argc(argc, 0, 1);
  LispObject old = lisp_bool(flag);
  if (argc == 1) flag = argv[0] != NIL;
  return old;
}

namespace {

// ---- calling ---------------------------------------------------------------------

// The arguments are pushed again above the call's own: the door removes
// the originals when this function returns.
LispObject lisp_funcall(int argc, LispObject* argv) {
  check_argc(argc, 1, -1);
  for (int i = 1; i < argc; ++i) stack_push(value_stack, argv[i]);
  arg_count = static_cast<std::int16_t>(argc - 1);
  return apply_stacked(argv[0]);
}

LispObject lisp_apply(int argc, LispObject* argv) {
  check_argc(argc, 2, 2);
  if (!listp(argv[1])) bad_type("listp", argv[1]);
  push_args(argv[1]);
  return apply_stacked(argv[0]);
}

LispObject lisp_identity(LispObject o) { return o; }

// Not the function test: any symbol counts, built-in function objects do not.
LispObject lisp_functionp(LispObject o) {
  return lisp_bool(symbolp(o) || (consp(o) && car_ref(o) == sym_lambda));
}

// ---- switches --------------------------------------------------------------------

LispObject lisp_eval_hook(int argc, LispObject* argv) { return flip_switch(eval_hook_enabled, argc, argv); }
LispObject lisp_sys_trace(int argc, LispObject* argv) { return flip_switch(sys_trace_enabled, argc, argv); }
LispObject lisp_warn_fsubr_eval(int argc, LispObject* argv) {
  return flip_switch(warn_fsubr_eval_enabled, argc, argv);
}
LispObject lisp_warn_lambda_apply(int argc, LispObject* argv) {
  return flip_switch(warn_lambda_apply_enabled, argc, argv);
}

// ---- registers -------------------------------------------------------------------

LispObject lisp_value_stack() { return value_stack; }
LispObject lisp_func_stack() { return save_stack; }
LispObject lisp_locals_stack() { return locals_stack; }
LispObject lisp_xenv() { return env_chain; }

LispObject lisp_cont_stack_length() {
  return make_fixnum(static_cast<std::int32_t>(stack_count(control_stack)));
}

// The control stack is raw: its words are answered as integers.
LispObject lisp_cont_stack_elt(LispObject index) {
  LispObject word = stack_elt(control_stack, fixnum_arg(index));
  return make_fixnum(static_cast<std::int32_t>(word));
}

// ---- declarations ----------------------------------------------------------------

// (the type form): the form's value, shown to *the-hook* with the type.
LispObject lisp_the(LispObject args) {
  LispObject type = pop_arg(args);
  LispObject form = pop_arg(args);
  if (args != NIL) too_many_arguments();
  if (!listp(type) && !symbolp(type)) bad_type("(or listp symbolp):", type);
  LispObject v = eval(form);
  GcProtect gp(type, v);
  call_hook(sym_the_hook, {type, v});
  return v;
}

// (eval-when situations body...): the body runs when the situation list
// names the current one, `compile` while compiling, `eval` otherwise.
LispObject lisp_eval_when(LispObject args) {
  LispObject situations = pop_arg(args);
  if (!listp(situations)) bad_type("listp", situations);
  LispObject key = symbol_value(sym_compile_time) != NIL ? sym_compile : sym_eval;
  LispObject p = situations;
  for (; consp(p); p = cdr_ref(p))
    if (car_ref(p) == key) return progn(args);
  if (p != NIL) lisp_error("bad list:", p);
  return NIL;
}

// ---- built-in function objects ---------------------------------------------------

bool xsubrp(LispObject o) { return typep(o, TID_XSUBR); }
bool fsubrp(LispObject o) { return typep(o, TID_FSUBR); }
bool ssubrp(LispObject o) { return typep(o, TID_SSUBR); }
bool nsubrp(LispObject o) { return typep(o, TID_NSUBR); }
bool kernel_subr_p(LispObject o) { return fsubrp(o) || ssubrp(o) || nsubrp(o); }
bool named_subr_p(LispObject o) { return kernel_subr_p(o) || xsubrp(o); }

LispObject lisp_subrp(LispObject o) { return lisp_bool(xsubrp(o) || ssubrp(o) || nsubrp(o)); }
LispObject lisp_fast_subr_p(LispObject o) { return lisp_bool(ssubrp(o) || nsubrp(o)); }
LispObject lisp_fsubrp(LispObject o) { return lisp_bool(fsubrp(o)); }
LispObject lisp_ssubrp(LispObject o) { return lisp_bool(ssubrp(o)); }
LispObject lisp_nsubrp(LispObject o) { return lisp_bool(nsubrp(o)); }
LispObject lisp_asubrp(LispObject) { return NIL; }

// Every named function object keeps its name in word 2.
LispObject lisp_subr_name(LispObject f) {
  if (!named_subr_p(f)) bad_type("subrp", f);
  return subr_symbol(f);
}

LispObject lisp_subr_name_set(LispObject f, LispObject name) {
  if (!named_subr_p(f)) bad_type("subrp", f);
  symbol_arg(name);
  node_word(f, 2) = name;
  return name;
}

// The entry's handle in the native entry table: the address of a native
// function is never shown to Lisp code.
LispObject lisp_subr_entry_addr(LispObject f) {
  if (!kernel_subr_p(f)) bad_type("kernel subr:", f);
  return make_fixnum(static_cast<std::int32_t>(node_word(f, 3)));
}

LispObject lisp_nsubr_ac(LispObject f) {
  if (!nsubrp(f)) bad_type("nsubrp", f);
  return make_fixnum(nsubr_arity(f));
}

}  // namespace

LISP_SUBR_VAR(sym_eval, counted_entry<eval>);
LISP_SUBR_VAR(sym_funcall, lisp_funcall);
LISP_SUBR("apply", lisp_apply);
LISP_SUBR("identity", lisp_identity);
LISP_SUBR("functionp", lisp_functionp);
LISP_SUBR("eval-hook", lisp_eval_hook);
LISP_SUBR("_sys-trace", lisp_sys_trace);
LISP_SUBR("_warn-fsubr-eval", lisp_warn_fsubr_eval);
LISP_SUBR("_warn-lambda-apply", lisp_warn_lambda_apply);
LISP_SUBR("_value-stack", lisp_value_stack);
LISP_SUBR("_func-stack", lisp_func_stack);
LISP_SUBR("_locals-stack", lisp_locals_stack);
LISP_SUBR("_cont-stack-length", lisp_cont_stack_length);
LISP_SUBR("_cont-stack-elt", lisp_cont_stack_elt);
LISP_SUBR("_xenv", lisp_xenv);
LISP_FSUBR("the", lisp_the);
LISP_FSUBR("eval-when", lisp_eval_when);
LISP_SUBR("_subrp", lisp_subrp);
LISP_SUBR("_fast-subr-p", lisp_fast_subr_p);
LISP_SUBR("fsubrp", lisp_fsubrp);
LISP_SUBR("ssubrp", lisp_ssubrp);
LISP_SUBR("nsubrp", lisp_nsubrp);
LISP_SUBR("asubrp", lisp_asubrp);
LISP_SUBR("_subr-name", lisp_subr_name);
LISP_SUBR("_subr-name<-", lisp_subr_name_set);
LISP_SUBR("_subr-entry-addr", lisp_subr_entry_addr);
LISP_SUBR("nsubr-ac", lisp_nsubr_ac);
