// The evaluator and the single call door (link stubs; the real door follows).
#include "eval.h"

#include <cstdlib>

#include "../fns/lcons.h"
#include "err.h"
#include "inisym.h"
#include "symbol.h"
#include "zizezo/ads.h"

DEFSSYM(sym_lambda, "lambda");

LispObject value_stack = NIL, save_stack = NIL, control_stack = NIL, locals_stack = NIL;
LispObject env_chain = NIL;
std::int16_t arg_count = 0;
LispObject global_arg_regs[4] = {NIL, NIL, NIL, NIL};
bool eval_hook_enabled = false, sys_trace_enabled = false, warn_fsubr_eval_enabled = false,
     warn_lambda_apply_enabled = false;
CompiledRunner run_compiled = nullptr;
TraceHooks trace_hooks;
LispObject sym_macro = NIL, sym_optional = NIL, sym_rest = NIL, sym_aux = NIL, sym_eval = NIL, sym_funcall = NIL,
           sym_compile = NIL, sym_eval_hook = NIL, sym_illegal_function_hook = NIL, sym_the_hook = NIL,
           sym_compile_time = NIL, sym_warned_fsubr_eval = NIL, sym_warned_lambda_apply = NIL,
           sym_global_lexical_env = NIL;

LispObject eval(LispObject) { std::abort(); }
LispObject apply_stacked(LispObject) { std::abort(); }
LispObject call(LispObject) { std::abort(); }
LispObject call(LispObject, LispObject) { std::abort(); }
LispObject call(LispObject, LispObject, LispObject) { std::abort(); }
LispObject call(LispObject, LispObject, LispObject, LispObject) { std::abort(); }
bool call_hook(LispObject, std::initializer_list<LispObject>) { std::abort(); }
void push_evaluated_args(LispObject) { std::abort(); }
void push_args(LispObject) { std::abort(); }
LispObject make_closure(LispObject, LispObject) { std::abort(); }

namespace {

bool direct_function_p(LispObject f) {
  if (!heapp(f)) return false;
  switch (lisp_type_id(f)) {
    case TID_SSUBR:
    case TID_NSUBR:
    case TID_XSUBR:
    case TID_CLOSURE:
      return true;
    case TID_CONS:
      return car_ref(f) == sym_lambda;
    default:
      return false;
  }
}

LispObject apply_nsubr(LispObject f, int argc, LispObject* argv) {
  int arity = nsubr_arity(f);
  if (argc < arity) too_few_arguments();
  if (argc > arity) too_many_arguments();
  NativeEntry e = subr_entry(f);
  switch (arity) {
    case 0:
      return reinterpret_cast<Nsubr0Fn>(e)();
    case 1:
      return reinterpret_cast<Nsubr1Fn>(e)(argv[0]);
    case 2:
      return reinterpret_cast<Nsubr2Fn>(e)(argv[0], argv[1]);
    case 3:
      return reinterpret_cast<Nsubr3Fn>(e)(argv[0], argv[1], argv[2]);
    default:
      assert_failed("nsubr call error in apply", "KERN\\SRC\\EVAL", 410);
  }
}

}  // namespace

bool functionp(LispObject f) {
  if (symbolp(f)) f = symbol_value(f);
  return direct_function_p(f);
}

LispObject apply(LispObject f, int argc, LispObject* argv) {
  LispObject fn = f;
  if (symbolp(fn)) fn = symbol_value(fn);
  if (fn == NIL) lisp_error("no function definition:", f);
  switch (lisp_type_id(fn)) {
    case TID_SSUBR:
      return reinterpret_cast<SsubrFn>(subr_entry(fn))(argc, argv);
    case TID_NSUBR:
      return apply_nsubr(fn, argc, argv);
    default:
      lisp_error("illegal function:", fn);
  }
}

std::int32_t break_counter = 0;

void user_break_check() {
  break_counter = 512;
  if (ads_usrbrk()) keyboard_break(false);
}
