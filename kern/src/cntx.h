// Contexts: snapshots of the interpreter's registers that a non-local exit
// cuts back to.  A jump throws the target context's pointer; the native frame
// that opened the context catches exactly its own.
#pragma once
#include <cstdlib>
#include <utility>

#include "lobject.h"

struct GcFrameBase;

class BaseContext {
 public:
  enum Status { UNKNOWN = 0, CLOSED = 1, ERROR_OPEN = 2, ERROR_PASSED = 3, UNWIND_OPEN = 4,
                CATCH_OPEN = 5, CATCH_PASSED = 6 };
  BaseContext();
  virtual ~BaseContext();
  BaseContext(const BaseContext&) = delete;
  BaseContext& operator=(const BaseContext&) = delete;

  BaseContext* next;        // the next outer context
  std::int16_t level;       // 1 for the outermost
  std::int32_t status = UNKNOWN;
  GcFrameBase* protection;  // innermost GC protection frame at entry
};

// A context that can be the target of a jump.
class JumpContext : public BaseContext {
 public:
  void restore();  // cut the registers back to the snapshot
};

class ErrorContext : public JumpContext {
 public:
  ErrorContext() { status = ERROR_OPEN; }
};

BaseContext* innermost_context();
BaseContext* outermost_context();

[[noreturn]] void jump_to(JumpContext* target);
[[noreturn]] void jump_to_error_context();
[[noreturn]] void jump_to_outermost();

// Throws value to the innermost open catch context for tag.
[[noreturn]] void lisp_throw(LispObject tag, LispObject value);

// Runs f(); answers its value, or dflt when an error jumps to this context.
template <class F>
LispObject run_in_error_context(F&& f, LispObject dflt) {
  ErrorContext ctx;
  try {
    return std::forward<F>(f)();
  } catch (JumpContext* target) {
    if (target != &ctx) throw;
    ctx.restore();
    return dflt;
  }
}

// Runs f(); answers its value, or the value thrown to tag.
template <class F>
LispObject run_in_catch_context(F&& f, LispObject tag) {
  (void)f;
  (void)tag;
  std::abort();
}

// Runs f(), then cleanup with no arguments, also when a jump passes.
template <class F>
LispObject run_in_unwind_context(F&& f, LispObject cleanup) {
  (void)f;
  (void)cleanup;
  std::abort();
}

// run_in_error_context on an empty chain, for callbacks that re-enter Lisp.
template <class F>
LispObject run_in_fresh_chain(F&& f, LispObject dflt) {
  (void)f;
  (void)dflt;
  std::abort();
}
