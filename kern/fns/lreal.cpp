// Reals: the real type (pool, printing, equality), the conversions between
// numbers and doubles, the real formatter, the decimal text conversion of
// real tokens (`_rreal`), the constant PI, the floating-point modes and the
// settling of the mathematics library's range errors.
#include "lreal.h"

#include <locale.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>

#include "../dm/dms.h"
#include "../io/print.h"
#include "../io/reader.h"
#include "../src/err.h"
#include "../src/inisym.h"
#include "../src/symbol.h"

DEFSSYM(sym_pi, "PI");
DEFSSYM(sym_rreal, "_rreal");

namespace {

LispObject sym_real_type = NIL;  // filled when the type registry is linked

// Two reals are equal when neither is less than the other, so a NaN is
// equal to every real.
bool equal_real(LispObject a, LispObject b) {
  double x = real_value(a), y = real_value(b);
  return !(x < y) && !(y < x);
}

// The text is copied out of the scratch string builder before it is
// written: the stream's port may use the builder while it writes.
void print_real(LispObject r, Printer& p) {
  std::string text(format_real(real_value(r), 'g', 0, 6, ' '));
  p.write(text.data(), text.size());
}

}  // namespace

TypeDescriptor real_type(&sym_real_type, "real", nullptr, type_of_registered, print_real, equal_real, nullptr,
                         TID_REAL);
FixedPool real_pool(16, &real_type, 40, 80);

LispObject make_real(double d) {
  LispObject r = real_pool.alloc();
  std::memcpy(&node_word(r, 2), &d, sizeof d);
  return r;
}

LispObject number_arg(LispObject o) {
  if (!numberp(o)) bad_type("numberp:", o);
  return o;
}

double number_value(LispObject o) {
  if (fixnump(o)) return static_cast<double>(fixnum_value(o));
  if (realp(o)) return real_value(o);
  bad_type("numberp:", o);
}

// ---- the real formatter ----------------------------------------------------------

namespace {

constexpr int MAX_REAL_PRECISION = 504;

// The standard formatted conversion with field width 1.
std::string standard_conversion(double v, char conversion, int precision) {
  const char* format = conversion == 'f' ? "%1.*f" : "%1.*g";
  char small[64];
  int n = std::snprintf(small, sizeof small, format, precision, v);
  if (n < static_cast<int>(sizeof small)) return std::string(small, static_cast<std::size_t>(n));
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, precision, v);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

}  // namespace

std::string_view format_real(double v, char conversion, int width, int precision, char fill) {
  if (precision > MAX_REAL_PRECISION) precision = MAX_REAL_PRECISION;
  if (precision < 0) precision = 0;
  std::string text = standard_conversion(v, conversion, precision);
  // A real always shows a point, so that it reads back as a real.
  if (text.find('.') == std::string::npos) {
    std::size_t e = text.find_first_of("eE");
    text.insert(e == std::string::npos ? text.size() : e, ".0");
  }
  std::size_t blanks = text.find_first_not_of(' ');
  text.erase(0, blanks == std::string::npos ? text.size() : blanks);
  scratch::clear();
  for (std::size_t n = text.size(); width > 0 && n < static_cast<std::size_t>(width); ++n) scratch::put(fill);
  scratch::append(text.data(), text.size());
  return {scratch::data(), static_cast<std::size_t>(scratch::size())};
}

// ---- decimal text to double ----------------------------------------------------------

namespace {

inline bool digit_p(char c) { return c >= '0' && c <= '9'; }
inline bool white_p(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The length of the decimal number at text: sign, digits, an optional
// point and digits (at least one digit in all), then an optional exponent
// that counts only when it has digits.  0 when there is no number.
std::size_t decimal_prefix(const char* t, std::size_t n) {
  std::size_t i = 0;
  if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  for (; i < n && digit_p(t[i]); ++i) ++digits;
  if (i < n && t[i] == '.')
    for (++i; i < n && digit_p(t[i]); ++i) ++digits;
  if (digits == 0) return 0;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < n && (t[j] == '+' || t[j] == '-')) ++j;
    if (j < n && digit_p(t[j])) {
      while (j < n && digit_p(t[j])) ++j;
      i = j;
    }
  }
  return i;
}

// The conversion reads the point as "." whatever locale the host selected.
locale_t c_locale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

double decimal_text_to_double(const char* text, std::size_t n) {
  std::size_t i = 0;
  while (i < n && white_p(text[i])) ++i;
  std::size_t len = decimal_prefix(text + i, n - i);
  if (len == 0) return 0.0;
  // The library conversion needs a terminated text of the number alone.
  std::string number(text + i, len);
  return strtod_l(number.c_str(), nullptr, c_locale());
}

namespace {

// (_rreal text): nil converts the token in the scratch string builder.
LispObject lisp_rreal(LispObject text) {
  if (text == NIL) return make_real(decimal_text_to_double(scratch::data(), static_cast<std::size_t>(scratch::size())));
  if (!stringp(text)) bad_type("stringp", text);
  return make_real(decimal_text_to_double(string_chars(text), static_cast<std::size_t>(string_length(text))));
}

// Real arithmetic never traps: it yields infinities and NaNs as IEEE 754
// says, and the number library settles domain errors itself.
void mask_float_exceptions() {
  std::feclearexcept(FE_ALL_EXCEPT);
#ifdef __GLIBC__
  fedisableexcept(FE_ALL_EXCEPT);
#endif
}

void init_reals() {
  symbol_value(sym_pi) = make_real(std::numbers::pi);
  symbol_flags(sym_pi) |= SYM_PROTECTED;
  set_read_hook(TOKEN_REAL, symbol_value(sym_rreal));
}

}  // namespace

LISP_SUBR_VAR(sym_rreal, lisp_rreal);
INIT_HOOK(1, mask_float_exceptions);
INIT_HOOK(1, init_reals);

// ---- the mathematics library ------------------------------------------------------

namespace {

double settle_range(double r) {
  if (std::fetestexcept(FE_OVERFLOW)) return DBL_MAX;
  if (std::fetestexcept(FE_UNDERFLOW)) return 0.0;
  return r;
}

}  // namespace

double math_call(double (*f)(double), double x) {
  std::feclearexcept(FE_OVERFLOW | FE_UNDERFLOW);
  return settle_range(f(x));
}

double math_call(double (*f)(double, double), double x, double y) {
  std::feclearexcept(FE_OVERFLOW | FE_UNDERFLOW);
  return settle_range(f(x, y));
}
