// Vectors: fixed-length arrays of object words with a body on "::new".
#pragma once
#include <cstdint>

#include "../dm/dm.h"

// Node (16 bytes): word 2 the length, word 3 the body (cage offset, 0 when empty).
inline std::int32_t vector_length(LispObject v) { return static_cast<std::int32_t>(node_word(v, 2)); }
inline LispObject* vector_elements(LispObject v) { return cage::at<LispObject>(node_word(v, 3)); }
inline LispObject& vector_elt(LispObject v, std::int32_t i) { return vector_elements(v)[i]; }

LispObject make_vector(std::int32_t length, LispObject init = NIL);

extern TypeDescriptor vector_type;
extern FixedPool vector_pool;
