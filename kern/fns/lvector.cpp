// Vectors (link stubs; the real implementation follows).
#include "lvector.h"

#include <cstdlib>

namespace {
LispObject sym_vector_type = NIL;
}  // namespace

TypeDescriptor vector_type(&sym_vector_type, "vector", nullptr, type_of_registered, nullptr, nullptr, nullptr,
                           TID_VECTOR);
FixedPool vector_pool(16, &vector_type, 40, 80);

LispObject make_vector(std::int32_t, LispObject) { std::abort(); }
