// The single call door from native code into Lisp functions.
#pragma once
#include <cstdint>

#include "lnode.h"

// The function test: a lambda expression, a built-in function other than a
// special form, a compiled function, a closure, or a symbol whose value is
// one of these (followed once).
bool functionp(LispObject f);

// Applies f to argc arguments.
LispObject apply(LispObject f, int argc, LispObject* argv);

// The shared user-break countdown of the evaluator and the list walkers:
// every 513th poll asks the host whether the user asked to interrupt, and
// a reported break runs the keyboard-break handler.
extern std::int32_t break_counter;
void user_break_check();
inline void poll_user_break() {
  if (--break_counter < 0) user_break_check();
}
