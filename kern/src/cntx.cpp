// The context chain and the context jump.
#include "cntx.h"

#include <cstdlib>

#include "../dm/gc.h"
#include "err.h"

namespace {
BaseContext* innermost = nullptr;
BaseContext* outermost = nullptr;
}  // namespace

BaseContext::BaseContext() : next(innermost), protection(gc_frames) {
  level = static_cast<std::int16_t>(next ? next->level + 1 : 1);
  if (!next) outermost = this;
  innermost = this;
}

BaseContext::~BaseContext() {
  innermost = next;
  if (outermost == this) outermost = nullptr;
}

void JumpContext::restore() {
  gc_frames = protection;
  if (status == ERROR_PASSED) status = ERROR_OPEN;
  if (status == CATCH_PASSED) status = CATCH_OPEN;
}

BaseContext* innermost_context() { return innermost; }
BaseContext* outermost_context() { return outermost; }

void jump_to(JumpContext* target) {
  // Mark the contexts passed on the way, so that none of them takes the jump.
  for (BaseContext* c = innermost; c && c != target; c = c->next) {
    if (c->status == BaseContext::ERROR_OPEN) c->status = BaseContext::ERROR_PASSED;
    if (c->status == BaseContext::CATCH_OPEN) c->status = BaseContext::CATCH_PASSED;
  }
  throw target;
}

void jump_to_error_context() {
  if (!innermost) {
    host_prompt("no CONTEXT to process error, exiting\n");
    exit_unwind();
  }
  for (BaseContext* c = innermost; c; c = c->next)
    if (c->status == BaseContext::ERROR_OPEN) jump_to(static_cast<JumpContext*>(c));
  host_prompt("*** Internal ERROR ***\nERROR CONTEXT not found\n");
  jump_to_outermost();
}

void jump_to_outermost() {
  auto* target = dynamic_cast<JumpContext*>(outermost);
  if (!target) exit_unwind();
  jump_to(target);
}

void lisp_throw(LispObject, LispObject) { std::abort(); }
