// The call door from native code into Lisp functions: the function test and
// apply for built-in functions and symbols.  Lambda expressions, compiled
// functions and closures join when the evaluator and the byte-code machine
// exist.
#include "eval.h"

#include "../fns/lcons.h"
#include "err.h"
#include "inisym.h"
#include "symbol.h"
#include "zizezo/ads.h"

DEFSSYM(sym_lambda, "lambda");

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
