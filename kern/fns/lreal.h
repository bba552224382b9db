// Reals: IEEE 754 binary64 values in 16-byte nodes of their own pool, and
// the number operations other modules use (make real, number to double, the
// real formatter).
#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>

#include "../dm/dm.h"

// Node (16 bytes): the header, then the double in words 2 and 3, low word
// first.  Nodes start at offset 36 + 16k in their page, so the value is not
// 8-byte aligned and is copied rather than referenced.
inline double real_value(LispObject r) {
  double d;
  std::memcpy(&d, &node_word(r, 2), sizeof d);
  return d;
}
inline bool realp(LispObject o) { return typep(o, TID_REAL); }
inline bool numberp(LispObject o) { return fixnump(o) || realp(o); }

// A new real node; may collect.
LispObject make_real(double d);

// A real's value or an integer converted; anything else signals
// "bad argument type: numberp: o".
double number_value(LispObject o);
// The argument check of every numeric function: "bad argument type:
// numberp: o" unless o is an integer or a real.
LispObject number_arg(LispObject o);

// The real formatter: v through the standard conversion ('g' or 'f') with
// precision p (at most 504), ".0" inserted when the text has no point
// (before the exponent letter if any), leading blanks dropped, then fill
// bytes in front up to width.  The text is built in the scratch string
// builder and is valid until that builder's next use.
std::string_view format_real(double v, char conversion, int width, int precision, char fill);

// The decimal text-to-double conversion of the reader, ATOF and `_rreal`:
// the longest decimal number at the start of text (after white space), or
// 0.0 when there is none.  Hexadecimal, "inf" and "nan" texts are not
// numbers here.
double decimal_text_to_double(const char* text, std::size_t n);

extern TypeDescriptor real_type;
extern FixedPool real_pool;
extern LispObject sym_pi;     // PI
extern LispObject sym_rreal;  // _rreal
