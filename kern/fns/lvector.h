// Vectors: fixed-length arrays of object words with a body on "::new".
#pragma once
#include <cstdint>

#include "../dm/dm.h"

// Node (16 bytes): word 2 the length, word 3 the body (cage offset, 0 when empty).
inline std::int32_t vector_length(LispObject v) { return static_cast<std::int32_t>(node_word(v, 2)); }
inline LispObject* vector_elements(LispObject v) { return cage::at<LispObject>(node_word(v, 3)); }
inline LispObject& vector_elt(LispObject v, std::int32_t i) { return vector_elements(v)[i]; }

LispObject make_vector(std::int32_t length, LispObject init = NIL);

// Argument checks: "bad argument type: vectorp o" (vector_arg) and
// "bad argument type: vectorp: o" (indexed_vector_arg, for the accessors
// that take an index).
LispObject vector_arg(LispObject o);
LispObject indexed_vector_arg(LispObject o);
// The index i of v after "bad argument type: fixnump:" and the range check
// "bad argument value: vector index out of range: i".
std::int32_t vector_index_arg(LispObject v, LispObject i);

// A new vector of a proper list's elements, under the checks of `length`.
LispObject list_to_vector(LispObject list);
// A fresh list of the elements.
LispObject vector_to_list(LispObject v);

extern TypeDescriptor vector_type;
extern FixedPool vector_pool;
