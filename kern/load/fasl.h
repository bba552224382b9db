// Compiled files: module bodies carried in Lisp text behind two dispatch
// sub-characters of "#".
//
//   #<n>m <literals> $ <n code bytes> $              one module
//   #<n>m <literals> $ <n code bytes> <k> <k key bytes> $   its code stored scrambled
//   #y <module> <module>                             a compiled unit
//
// <literals> is a non-negative integer (that many nil literals) or a
// vector (its elements are the literals).  A compiled unit's first module
// is its initialisation, the second its main function; "#y" runs the
// first and passes its result to the second, "#1y" passes the first
// module itself.  The value of the main function is the object read.
//
// The text comes from files and containers that may be cut off or
// hostile: every read is bounded by what the stream delivers, and a code
// length sizes nothing before that many bytes have arrived.
#pragma once
#include <cstddef>
#include <cstdint>

#include "../src/lnode.h"

extern LispObject sym_rntm_module;   // _rntm-module
extern LispObject sym_rntm_fasl_m2;  // _rntm-fasl-m2

// The message of every format error; the detail text says what was wrong.
inline constexpr const char* BAD_FASL_MESSAGE = "invalid binary file format:";

// Scrambles or unscrambles (the same operation) code[0 .. size) with a key:
// the key's bytes up to its first zero byte or key_size.  An empty key
// leaves the code as it is.  Each byte is combined by exclusive or with
// the current and the previous key character, the current one walking
// the key cyclically from its second character on.
void scramble_code(std::uint8_t* code, std::size_t size, const std::uint8_t* key, std::size_t key_size);

// Reads one module body from input stream s after "#<n>m": the literal
// designation (unless lit_count >= 0 gives the count of nil literals), the
// "$", n code bytes and the closing.  Signals the format errors.
LispObject read_module_body(LispObject s, std::int32_t n, std::int32_t lit_count = -1);

// Reads a compiled unit after "#<d>y" and answers its value (see above).
LispObject read_compiled_unit(LispObject s, std::int32_t d);
// The reading half of it: the initialisation and the main module, each
// checked to be a module ("module assumed while fasl").  The caller keeps
// both protected.
void read_unit_modules(LispObject s, LispObject& init, LispObject& main);
