// Stream buffers: a byte buffer with a position, kept in a Lisp string that
// is replaced by a larger one when it fills.  Streams use one for their
// read-ahead and pending output; Lisp code builds binary records with it.
#pragma once
#include <cstdint>

#include "../src/lnode.h"

extern LispObject sym_streambuf;  // the type symbol "streambuf"
extern TypeDescriptor streambuf_type;

// The node: word 2 position, word 3 limit, word 4 the buffer string.
inline std::int32_t& streambuf_position(LispObject sb) { return cage::at<std::int32_t>(sb)[2]; }
inline std::int32_t& streambuf_limit(LispObject sb) { return cage::at<std::int32_t>(sb)[3]; }
inline LispObject& streambuf_string(LispObject sb) { return node_word(sb, 4); }

bool streambufp(LispObject o);

// A new streambuf over string: position 0, limit the string's length.
LispObject make_streambuf(LispObject string);

// Puts character c at the position, a newline as carriage return and newline
// unless the previous byte already is a carriage return.  Answers c (0..255),
// or -2 when the room is missing (nothing is stored then).
int streambuf_put_char(LispObject sb, int c);

// Replaces the buffer string by one n bytes longer (growth size rule), the
// old bytes copied to its start; the limit becomes the new length and the
// position is kept.  May collect.
void streambuf_grow(LispObject sb, std::int32_t n);

// A new string of the bytes before the position; the position returns to 0.
LispObject streambuf_take(LispObject sb);

// The growth size rule for a new size n: n itself when below 1000, otherwise
// rounded up to 1024*k - 18, the size of a string body that fills whole pages.
std::int32_t streambuf_growth_size(std::int32_t n);
