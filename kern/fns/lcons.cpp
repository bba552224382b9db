// Conses (link stubs; the real implementation follows).
#include "lcons.h"

#include <cstdlib>

namespace {
LispObject sym_cons_type = NIL;
}  // namespace

TypeDescriptor cons_type(&sym_cons_type, "cons", nullptr, type_of_registered, nullptr, nullptr, nullptr, TID_CONS);
FixedPool cons_pool(16, &cons_type, 20, 70);

LispObject cons(LispObject, LispObject) { std::abort(); }
LispObject wcons(LispObject, LispObject) { std::abort(); }
