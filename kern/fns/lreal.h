// Numbers: reals (IEEE 754 binary64 values in 16-byte nodes of their own
// pool), the number operations other modules use (make real, number to
// double, the real formatter), and the 32-bit integer arithmetic that both
// the AutoLISP-compatible and the integer-only functions share.
#pragma once
#include <cstddef>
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

// A call of the mathematics library with its range errors settled: an
// overflowing result answers the largest finite double (positive whatever
// the sign of the true result), an underflowing one 0.0; domain errors and
// losses of precision keep the library's own result.  The functions that
// can meet a domain error (SQRT, LOG, EXPT) test their arguments before the
// call.
double math_call(double (*f)(double), double x);
double math_call(double (*f)(double, double), double x, double y);

// ---- 32-bit integer arithmetic ----------------------------------------------
//
// Integers wrap modulo 2^32 and never trap: the operations run on unsigned
// words, whose overflow is defined.

inline std::int32_t wrap_int(std::uint32_t u) { return static_cast<std::int32_t>(u); }
inline std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
  return wrap_int(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t wrap_sub(std::int32_t a, std::int32_t b) {
  return wrap_int(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
inline std::int32_t wrap_mul(std::int32_t a, std::int32_t b) {
  return wrap_int(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
inline std::int32_t wrap_neg(std::int32_t a) { return wrap_int(0u - static_cast<std::uint32_t>(a)); }
// |a| as an unsigned word, so that -2147483648 has one.
inline std::uint32_t magnitude(std::int32_t a) {
  return a < 0 ? 0u - static_cast<std::uint32_t>(a) : static_cast<std::uint32_t>(a);
}

// Quotient truncated toward zero and the remainder with the dividend's
// sign; a zero divisor signals "divide by zero".  -2147483648 divided by -1
// wraps like the other operations: the quotient is -2147483648 and the
// remainder 0.
std::int32_t int_quotient(std::int32_t a, std::int32_t b);
std::int32_t int_remainder(std::int32_t a, std::int32_t b);

extern TypeDescriptor real_type;
extern FixedPool real_pool;
extern LispObject sym_pi;     // PI
extern LispObject sym_rreal;  // _rreal
