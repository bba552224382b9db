// The Lisp functions of contexts and non-local exits: the three protected
// applies, throw, and the jumps and level that the run-time library's
// error and break handling use.
#include "cntx.h"
#include "err.h"
#include "eval.h"
#include "inisym.h"

// Defined for the run-time library; the kernel does not use them itself.
DEFSSYM(sym_sys_break_level, "_%sys-break-level%");
DEFSSYM(sym_sys_break_continuable_p, "_%sys-break-continuable-p%");

namespace {

// The common part of the three applies: (first function argument-list).
// The list's elements are pushed as the call's arguments before the
// context opens, and the context's saved value depth leaves them out, so a
// jump to it drops them too.
template <class Run>
LispObject protected_apply(int argc, LispObject* argv, Run run) {
  check_argc(argc, 3, 3);
  LispObject first = argv[0], f = argv[1], args = argv[2];
  if (!listp(args)) bad_type("listp", args);
  GcProtect gp(first, f);
  push_args(args);
  std::int16_t n = arg_count;
  return run(
      [&] {
        arg_count = n;
        return apply_stacked(f);
      },
      first, static_cast<std::uint32_t>(n));
}

LispObject lisp_protected_apply(int argc, LispObject* argv) {
  return protected_apply(argc, argv, [](auto&& body, LispObject dflt, std::uint32_t n) {
    return run_in_error_context(body, dflt, n);
  });
}

LispObject lisp_catched_apply(int argc, LispObject* argv) {
  return protected_apply(argc, argv, [](auto&& body, LispObject tag, std::uint32_t n) {
    return run_in_catch_context(body, tag, n);
  });
}

LispObject lisp_unwinded_apply(int argc, LispObject* argv) {
  return protected_apply(argc, argv, [](auto&& body, LispObject cleanup, std::uint32_t n) {
    return run_in_unwind_context(body, cleanup, n);
  });
}

LispObject lisp_throw_fn(int argc, LispObject* argv) {
  check_argc(argc, 2, 2);
  lisp_throw(argv[0], argv[1]);
}

// With no argument or nil: to the innermost error context; otherwise to the
// outermost context.
LispObject lisp_protected_context_restore(int argc, LispObject* argv) {
  check_argc(argc, 0, 1);
  if (argc == 0 || argv[0] == NIL) jump_to_error_context();
  jump_to_outermost();
}

LispObject lisp_protected_context_level(int argc, LispObject*) {
  check_argc(argc, 0, 0);
  BaseContext* c = innermost_context();
  return make_shortnum(c ? c->level : 0);
}

}  // namespace

LISP_SUBR("_protected-apply", lisp_protected_apply);
LISP_SUBR("_catched-apply", lisp_catched_apply);
LISP_SUBR("_unwinded-apply", lisp_unwinded_apply);
LISP_SUBR("throw", lisp_throw_fn);
LISP_SUBR("_protected-context-restore", lisp_protected_context_restore);
LISP_SUBR("_protected-context-level", lisp_protected_context_level);
