// Dynamic binding on the bind stack.
#include "bind.h"

#include <cstdlib>

LispObject bind_stack = NIL;

bool bindable_place_p(LispObject) { std::abort(); }
void bind(LispObject, LispObject) { std::abort(); }
void unbind_to(std::uint32_t) { std::abort(); }
void unbind_n(std::uint32_t) { std::abort(); }
void bind_pairs_from(LispObject, std::uint32_t) { std::abort(); }
std::uint32_t bind_depth() { std::abort(); }
LispObject unbinded_value(LispObject, std::uint32_t) { std::abort(); }
