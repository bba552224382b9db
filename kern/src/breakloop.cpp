// `break` and the kernel's break loop.
#include <cstdlib>

#include "err.h"

LispObject lisp_break(int, LispObject*) { std::abort(); }
