// The real functions: predicates, conversions between integers, reals and
// text (FLOAT, FIX, ATOF, FTOA), ABS, the transcendental functions with
// their domain checks, MINUSP and ZEROP.
#include <cmath>
#include <numbers>

#include "../dm/dms.h"
#include "../src/err.h"
#include "../src/inisym.h"
#include "lreal.h"

namespace {

LispObject lisp_realp(LispObject o) { return lisp_bool(realp(o)); }
LispObject lisp_numberp(LispObject o) { return lisp_bool(numberp(o)); }

LispObject lisp_float(LispObject x) {
  if (realp(x)) return x;
  return make_real(number_value(x));
}

// A real beyond the integer range (a NaN included) stays a real, floored.
LispObject lisp_fix(LispObject x) {
  if (fixnump(number_arg(x))) return x;
  double v = real_value(x);
  if (v >= -2147483647.0 && v <= 2147483647.0) return make_fixnum(static_cast<std::int32_t>(v));
  return make_real(std::floor(v));
}

LispObject lisp_atof(int argc, LispObject* argv) {
  check_argc(argc, 1, 1);
  if (!stringp(argv[0])) bad_type("stringp", argv[0]);
  return make_real(decimal_text_to_double(string_chars(argv[0]), static_cast<std::size_t>(string_length(argv[0]))));
}

// Width, precision and fill, when given, are non-negative integers (nil is
// not a default here); the fill is used as a byte.
std::int32_t ftoa_count(LispObject o) {
  std::int32_t v = fixnum_arg(o);
  if (v < 0) bad_value("non-negative:", o);
  return v;
}

LispObject lisp_ftoa(int argc, LispObject* argv) {
  check_argc(argc, 1, 5);
  double x = number_value(argv[0]);
  char conversion = argc > 1 && argv[1] != NIL ? 'f' : 'g';
  std::int32_t width = argc > 2 ? ftoa_count(argv[2]) : 0;
  std::int32_t precision = argc > 3 ? ftoa_count(argv[3]) : 6;
  std::int32_t fill = argc > 4 ? ftoa_count(argv[4]) : 32;
  std::string_view text = format_real(x, conversion, width, precision, static_cast<char>(fill & 0xFF));
  return make_string_copy(text.data(), static_cast<std::int32_t>(text.size()));
}

// A number that is not negative is its own absolute value; integer
// negation wraps.
LispObject lisp_abs(LispObject x) {
  number_arg(x);
  if (realp(x)) return real_value(x) < 0.0 ? make_real(-real_value(x)) : x;
  return fixnum_value(x) < 0 ? make_fixnum(wrap_neg(fixnum_value(x))) : x;
}

// (ATAN y [x]): the angle of the point (x, y), x defaulting to 1.0.
LispObject lisp_atan(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  double y = number_value(argv[0]);
  double x = argc > 1 ? number_value(argv[1]) : 1.0;
  constexpr double pi = std::numbers::pi;
  if (x != 0.0) {
    double t = math_call([](double v) { return std::atan(v); }, y / x);
    if (x < 0.0) t += y >= 0.0 ? pi : -pi;
    return make_real(t);
  }
  if (y > 0.0) return make_real(pi / 2);
  if (y < 0.0) return make_real(-pi / 2);
  return make_real(y);  // a zero with y's sign (or y's NaN)
}

LispObject lisp_exp(LispObject x) { return make_real(math_call([](double v) { return std::exp(v); }, number_value(x))); }
LispObject lisp_cos(LispObject x) { return make_real(math_call([](double v) { return std::cos(v); }, number_value(x))); }
LispObject lisp_sin(LispObject x) { return make_real(math_call([](double v) { return std::sin(v); }, number_value(x))); }

[[noreturn]] void undefined_for(LispObject x) { lisp_error("function undefined for argument:", x); }

LispObject lisp_log(LispObject x) {
  double v = number_value(x);
  if (v <= 0.0) undefined_for(x);
  return make_real(math_call([](double v) { return std::log(v); }, v));
}

LispObject lisp_sqrt(LispObject x) {
  double v = number_value(x);
  if (v < 0.0) undefined_for(x);
  return make_real(math_call([](double v) { return std::sqrt(v); }, v));
}

LispObject lisp_minusp(LispObject x) { return lisp_bool(number_value(x) < 0.0); }
LispObject lisp_zerop(LispObject x) { return lisp_bool(number_value(x) == 0.0); }

}  // namespace

LISP_SUBR("REALP", lisp_realp);
LISP_SUBR("NUMBERP", lisp_numberp);
LISP_SUBR("FLOAT", lisp_float);
LISP_SUBR("FIX", lisp_fix);
LISP_SUBR("ATOF", lisp_atof);
LISP_SUBR("FTOA", lisp_ftoa);
LISP_SUBR("ABS", lisp_abs);
LISP_SUBR("ATAN", lisp_atan);
LISP_SUBR("EXP", lisp_exp);
LISP_SUBR("COS", lisp_cos);
LISP_SUBR("SIN", lisp_sin);
LISP_SUBR("LOG", lisp_log);
LISP_SUBR("SQRT", lisp_sqrt);
LISP_SUBR("MINUSP", lisp_minusp);
LISP_SUBR("ZEROP", lisp_zerop);
