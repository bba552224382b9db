// Special forms and the argument-form walkers.
#include "sforms.h"

#include <cstdlib>

LispObject pop_arg(LispObject&) { std::abort(); }
void end_args(LispObject) { std::abort(); }
LispObject pop_eval_arg(LispObject&) { std::abort(); }
LispObject progn(LispObject) { std::abort(); }
LispObject setter_name(LispObject) { std::abort(); }
