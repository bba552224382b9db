// The single call door from native code into Lisp functions.
#pragma once
#include "lnode.h"

// The function test: a lambda expression, a built-in function other than a
// special form, a compiled function, a closure, or a symbol whose value is
// one of these (followed once).
bool functionp(LispObject f);

// Applies f to argc arguments.
LispObject apply(LispObject f, int argc, LispObject* argv);
