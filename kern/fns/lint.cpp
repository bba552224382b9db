// The integer-only functions: arithmetic and comparisons that wrap at 32
// bits, shifts and bitwise operations, gcd&, the `fixnum` coercion, the
// text conversions atoi, itoa and ptoa, the random generator with its
// states, and the bit-mixing primitives _crc+ and _inv32&.
#include <cstdio>
#include <ctime>

#include "../dm/dms.h"
#include "../io/print.h"
#include "../io/reader.h"
#include "../src/err.h"
#include "../src/inisym.h"
#include "../src/symbol.h"
#include "lreal.h"
#include "lvector.h"

DEFSSYM(sym_fixnum, "fixnum");
DEFSSYM(sym_random_state, "*random-state*");
DEFSSYM(kw_random_state, ":random-state");

std::int32_t int_quotient(std::int32_t a, std::int32_t b) {
  if (b == 0) lisp_error("divide by zero");
  if (b == -1) return wrap_neg(a);  // the one quotient that does not fit
  return a / b;
}

std::int32_t int_remainder(std::int32_t a, std::int32_t b) {
  if (b == 0) lisp_error("divide by zero");
  if (b == -1) return 0;
  return a % b;
}

namespace {

// ---- arithmetic ------------------------------------------------------------------

// Every argument must be an integer; checked before the first step.
void check_integers(int argc, LispObject* argv, int least) {
  check_argc(argc, least, -1);
  for (int i = 0; i < argc; ++i) fixnum_arg(argv[i]);
}

LispObject int_fold(std::int32_t (*step)(std::int32_t, std::int32_t), int argc, LispObject* argv, int least) {
  check_integers(argc, argv, least);
  std::int32_t acc = fixnum_value(argv[0]);
  for (int i = 1; i < argc; ++i) acc = step(acc, fixnum_value(argv[i]));
  return make_fixnum(acc);
}

std::int32_t bit_and(std::int32_t a, std::int32_t b) { return a & b; }
std::int32_t bit_ior(std::int32_t a, std::int32_t b) { return a | b; }
std::int32_t bit_xor(std::int32_t a, std::int32_t b) { return a ^ b; }

LispObject lisp_int_add(int argc, LispObject* argv) { return int_fold(wrap_add, argc, argv, 1); }
LispObject lisp_int_mul(int argc, LispObject* argv) { return int_fold(wrap_mul, argc, argv, 1); }
LispObject lisp_int_quo(int argc, LispObject* argv) { return int_fold(int_quotient, argc, argv, 2); }
LispObject lisp_int_rem(int argc, LispObject* argv) { return int_fold(int_remainder, argc, argv, 2); }
LispObject lisp_logand(int argc, LispObject* argv) { return int_fold(bit_and, argc, argv, 1); }
LispObject lisp_logior(int argc, LispObject* argv) { return int_fold(bit_ior, argc, argv, 1); }
LispObject lisp_logxor(int argc, LispObject* argv) { return int_fold(bit_xor, argc, argv, 1); }

LispObject lisp_int_sub(int argc, LispObject* argv) {
  check_integers(argc, argv, 1);
  if (argc == 1) return make_fixnum(wrap_neg(fixnum_value(argv[0])));
  return int_fold(wrap_sub, argc, argv, 1);
}

LispObject lisp_one_plus(LispObject n) { return make_fixnum(wrap_add(fixnum_arg(n), 1)); }
LispObject lisp_one_minus(LispObject n) { return make_fixnum(wrap_sub(fixnum_arg(n), 1)); }
LispObject lisp_evenp(LispObject n) { return lisp_bool((fixnum_arg(n) & 1) == 0); }
LispObject lisp_lognot(LispObject n) { return make_fixnum(~fixnum_arg(n)); }

// The count is taken modulo 32 in both directions; a negative count shifts
// right by its magnitude, zeros entering (lsh) or the sign copied (ash).
LispObject shift(LispObject n, LispObject count, bool arithmetic) {
  std::int32_t v = fixnum_arg(n);
  std::int32_t c = fixnum_arg(count);
  if (c >= 0) return make_fixnum(wrap_int(static_cast<std::uint32_t>(v) << (c & 31)));
  unsigned right = (0u - static_cast<std::uint32_t>(c)) & 31u;
  if (arithmetic) return make_fixnum(v >> right);
  return make_fixnum(wrap_int(static_cast<std::uint32_t>(v) >> right));
}
LispObject lisp_lsh(LispObject n, LispObject count) { return shift(n, count, false); }
LispObject lisp_ash(LispObject n, LispObject count) { return shift(n, count, true); }

LispObject compare(bool (*test)(std::int32_t, std::int32_t), LispObject a, LispObject b) {
  std::int32_t x = fixnum_arg(a);
  return lisp_bool(test(x, fixnum_arg(b)));
}
LispObject lisp_int_eq(LispObject a, LispObject b) {
  return compare([](std::int32_t x, std::int32_t y) { return x == y; }, a, b);
}
LispObject lisp_int_ne(LispObject a, LispObject b) {
  return compare([](std::int32_t x, std::int32_t y) { return x != y; }, a, b);
}
LispObject lisp_int_lt(LispObject a, LispObject b) {
  return compare([](std::int32_t x, std::int32_t y) { return x < y; }, a, b);
}
LispObject lisp_int_le(LispObject a, LispObject b) {
  return compare([](std::int32_t x, std::int32_t y) { return x <= y; }, a, b);
}
LispObject lisp_int_gt(LispObject a, LispObject b) {
  return compare([](std::int32_t x, std::int32_t y) { return x > y; }, a, b);
}
LispObject lisp_int_ge(LispObject a, LispObject b) {
  return compare([](std::int32_t x, std::int32_t y) { return x >= y; }, a, b);
}

// Euclid on the magnitudes; gcd(a, 0) is |a|, and |-2147483648| wraps back
// to -2147483648 like every other result.
LispObject lisp_gcd_int(LispObject a, LispObject b) {
  std::uint32_t x = magnitude(fixnum_arg(a));
  std::uint32_t y = magnitude(fixnum_arg(b));
  while (y != 0) {
    std::uint32_t r = x % y;
    x = y;
    y = r;
  }
  return make_fixnum(wrap_int(x));
}

LispObject lisp_fixnum(LispObject o) {
  if (!fixnump(o)) lisp_error("no coercion supported", "to fixnum:", o);
  return o;
}

// ---- text conversions ------------------------------------------------------------

inline bool white_p(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// nil means 10.
int radix_arg(int argc, LispObject* argv, int i) {
  if (i >= argc || argv[i] == NIL) return 10;
  LispObject r = argv[i];
  if (!fixnump(r) || fixnum_value(r) < 2 || fixnum_value(r) > 36) bad_value("radix out of range:", r);
  return fixnum_value(r);
}

// Digits past 2147483647 answer that limit with the sign, never
// -2147483648; the text after the digits is ignored.
std::int32_t parse_integer(const char* t, std::int32_t n, int radix) {
  std::int32_t i = 0;
  while (i < n && white_p(static_cast<unsigned char>(t[i]))) ++i;
  bool negative = false;
  if (i < n && (t[i] == '+' || t[i] == '-')) {
    negative = t[i++] == '-';
    while (i < n && white_p(static_cast<unsigned char>(t[i]))) ++i;
  }
  std::int64_t v = 0;
  for (; i < n; ++i) {
    int d = reader_digit_value(static_cast<unsigned char>(t[i]));
    if (d >= radix) break;
    v = v * radix + d;
    if (v > 2147483647) {
      v = 2147483647;
      break;
    }
  }
  return static_cast<std::int32_t>(negative ? -v : v);
}

LispObject lisp_atoi(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  if (!stringp(argv[0])) bad_type("stringp", argv[0]);
  int radix = radix_arg(argc, argv, 1);
  return make_fixnum(parse_integer(string_chars(argv[0]), string_length(argv[0]), radix));
}

// An optional non-negative integer; nil means the default.
std::int32_t count_arg(int argc, LispObject* argv, int i, std::int32_t dflt) {
  if (i >= argc || argv[i] == NIL) return dflt;
  std::int32_t v = fixnum_arg(argv[i]);
  if (v < 0) bad_value("non-negative:", argv[i]);
  return v;
}

LispObject lisp_itoa(int argc, LispObject* argv) {
  check_argc(argc, 1, 4);
  std::int32_t n = fixnum_arg(argv[0]);
  int radix = radix_arg(argc, argv, 1);
  std::int32_t width = count_arg(argc, argv, 2, 0);
  std::int32_t fill = 32;
  if (argc > 3 && argv[3] != NIL) {
    fill = fixnum_arg(argv[3]);
    if (fill < 0 || fill > 255) bad_value("character code:", argv[3]);
  }
  std::string_view text = format_number(n, radix, width, static_cast<char>(fill), false);
  return make_string_copy(text.data(), static_cast<std::int32_t>(text.size()));
}

LispObject lisp_ptoa(LispObject n) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<std::uint32_t>(fixnum_arg(n)));
  return make_string_copy(text, 8);
}

// ---- random numbers --------------------------------------------------------------

// A random state: #(:random-state high low), the two halves of a 32-bit
// seed as shortnums.
bool random_state_p(LispObject o) {
  return vectorp(o) && vector_length(o) == 3 && vector_elt(o, 0) == kw_random_state &&
         shortnump(vector_elt(o, 1)) && shortnump(vector_elt(o, 2));
}

LispObject random_state_arg(LispObject o) {
  if (!random_state_p(o)) bad_type("random-state-p:", o);
  return o;
}

std::uint32_t state_seed(LispObject s) {
  return (static_cast<std::uint32_t>(shortnum_value(vector_elt(s, 1))) << 16) |
         static_cast<std::uint32_t>(shortnum_value(vector_elt(s, 2)));
}

void set_state_seed(LispObject s, std::uint32_t seed) {
  vector_elt(s, 1) = make_shortnum(static_cast<std::int32_t>(seed >> 16));
  vector_elt(s, 2) = make_shortnum(static_cast<std::int32_t>(seed & 0xFFFFu));
}

LispObject make_random_state(std::uint32_t seed) {
  LispObject s = make_vector(3);
  vector_elt(s, 0) = kw_random_state;
  set_state_seed(s, seed);
  return s;
}

std::uint32_t time_seed() { return static_cast<std::uint32_t>(std::time(nullptr)); }

// Every check comes before the state advances.
LispObject lisp_random(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  std::int32_t n = fixnum_arg(argv[0]);
  if (n < 0) bad_value("non-negative:", argv[0]);
  if (n == 0) bad_value("nozero random range:", argv[0]);
  LispObject state = random_state_arg(argc > 1 && argv[1] != NIL ? argv[1] : symbol_value(sym_random_state));
  std::uint32_t d = state_seed(state) * 1103515245u + 12345u;
  set_state_seed(state, d);
  return make_fixnum(static_cast<std::int32_t>((d & 0xFFFFu) % static_cast<std::uint32_t>(n)));
}

LispObject lisp_make_random_state(int argc, LispObject* argv) {
  check_argc(argc, 0, 1);
  LispObject from = argc > 0 ? argv[0] : NIL;
  if (from == T) return make_random_state(time_seed());
  return make_random_state(state_seed(random_state_arg(from != NIL ? from : symbol_value(sym_random_state))));
}

LispObject lisp_random_state_p(LispObject o) { return lisp_bool(random_state_p(o)); }

void init_random_state() { symbol_value(sym_random_state) = make_random_state(time_seed()); }

// ---- bit mixing ----------------------------------------------------------------------

// The feedback constant of the shift-register checksum: the polynomial of
// the common 32-bit CRC.
constexpr std::uint32_t CRC_FEEDBACK = 0x04C11DB7u;

LispObject lisp_crc_step(LispObject crc, LispObject x) {
  std::uint32_t c = static_cast<std::uint32_t>(fixnum_arg(crc));
  std::uint32_t v = static_cast<std::uint32_t>(fixnum_arg(x));
  std::uint32_t feedback = (c & 0x80000000u) != 0 ? CRC_FEEDBACK : 0u;
  return make_fixnum(wrap_int(v ^ (c << 1) ^ feedback));
}

// Bit by bit: once x * e = 1 holds in the bits below k, bit k of e is the
// one that clears bit k of x * e - 1.
LispObject lisp_inv32(LispObject xo) {
  std::uint32_t x = static_cast<std::uint32_t>(fixnum_arg(xo));
  if ((x & 1u) == 0) bad_value("must be odd:", xo);
  std::uint32_t e = 1;
  for (int k = 1; k < 32; ++k)
    if (((x * e - 1u) >> k) & 1u) e |= 1u << k;
  return make_fixnum(wrap_int(e));
}

}  // namespace

LISP_SUBR("+&", lisp_int_add);
LISP_SUBR("-&", lisp_int_sub);
LISP_SUBR("*&", lisp_int_mul);
LISP_SUBR("/&", lisp_int_quo);
LISP_SUBR("%&", lisp_int_rem);
LISP_SUBR("1+", lisp_one_plus);
LISP_SUBR("1-", lisp_one_minus);
LISP_SUBR("evenp&", lisp_evenp);
LISP_SUBR("lsh", lisp_lsh);
LISP_SUBR("ash", lisp_ash);
LISP_SUBR("logand", lisp_logand);
LISP_SUBR("logior", lisp_logior);
LISP_SUBR("logxor", lisp_logxor);
LISP_SUBR("lognot", lisp_lognot);
LISP_SUBR("=&", lisp_int_eq);
LISP_SUBR("/=&", lisp_int_ne);
LISP_SUBR("<&", lisp_int_lt);
LISP_SUBR("<=&", lisp_int_le);
LISP_SUBR(">&", lisp_int_gt);
LISP_SUBR(">=&", lisp_int_ge);
LISP_SUBR("gcd&", lisp_gcd_int);
LISP_SUBR_VAR(sym_fixnum, lisp_fixnum);
LISP_SUBR("atoi", lisp_atoi);
LISP_SUBR("itoa", lisp_itoa);
LISP_SUBR("ptoa", lisp_ptoa);
LISP_SUBR("random&", lisp_random);
LISP_SUBR("make-random-state", lisp_make_random_state);
LISP_SUBR("random-state-p", lisp_random_state_p);
LISP_SUBR("_crc+", lisp_crc_step);
LISP_SUBR("_inv32&", lisp_inv32);
INIT_HOOK(1, init_random_state);
