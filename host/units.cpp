// Unit conversion: distances and angles to and from text in every mode,
// with the drawing's zero suppression, unit mode and angle base, and the
// host functions over them (RTOS, DISTOF, ANGTOS, ANGTOF, CVUNIT, WCMATCH).
#include "host/units.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <numeric>

#include "host/sysvars.h"
#include "host/wildcard.h"
#include "zizezo/ads.h"

namespace fesk {

UnitSettings UnitSettings::current() {
  return {static_cast<int>(sysvar_int("DIMZIN")), static_cast<int>(sysvar_int("UNITMODE")), sysvar_real("ANGBASE"),
          static_cast<int>(sysvar_int("ANGDIR"))};
}

namespace {

constexpr double PI = std::numbers::pi;
constexpr double FULL_TURN = 2.0 * PI;
constexpr int MAX_FRACTION_BITS = 8;

// ---- numbers ----------------------------------------------------------------------

// The nearest whole number of a non-negative number, halves up.
double round_half_up(double x) { return std::floor(x + 0.5); }

// x with p decimals, halves rounded away from zero: the rounding is done on
// the scaled value, so that 1.25 with one place is 1.3 although the nearest
// double lies below the half; printing then only writes the rounded value.
std::string fixed(double x, int p) {
  double scale = std::pow(10.0, p);
  double scaled = std::fabs(x) * scale;
  double rounded = scaled < 1e15 ? round_half_up(scaled) / scale : std::fabs(x);
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", p, x < 0 ? -rounded : rounded);
  return buffer;
}

// A whole number, without a point.
std::string whole(double n) { return fixed(n, 0); }

// DIMZIN's decimal zeros on a number's text (digits, a point, digits):
// bit 4 drops the zero before the point, bit 8 the zeros after the last
// significant decimal, and the point itself when nothing follows it.  A
// number left with no digit is written "0".
std::string suppress_zeros(std::string text, int dimzin) {
  std::size_t point = text.find('.');
  if ((dimzin & 8) && point != std::string::npos) {
    std::size_t end = text.find_last_not_of('0');
    text.erase(end == point ? point : end + 1);
  }
  if ((dimzin & 4) && text.size() > 1 && text[0] == '0' && text[1] == '.') text.erase(0, 1);
  if (text.empty() || text == ".") text = "0";
  return text;
}

// A number with p decimals and DIMZIN's decimal zeros.
std::string decimal(double x, int p, int dimzin) { return suppress_zeros(fixed(x, p), dimzin); }

bool has_nonzero_digit(const std::string& text) {
  return text.find_first_of("123456789") != std::string::npos;
}

// x reduced into 0 <= x < 2 pi.
double normal_angle(double x) {
  double a = std::fmod(x, FULL_TURN);
  if (a < 0.0) a += FULL_TURN;
  return a >= FULL_TURN ? 0.0 : a;
}

std::string non_finite_text(double x) {
  if (std::isnan(x)) return "nan.0";
  return x < 0 ? "-inf.0" : "inf.0";
}

// ---- distances --------------------------------------------------------------------

// d.ddddE+xx: one digit before the point, at least two in the exponent.
std::string scientific(double x, int p, int dimzin) {
  int e = 0;
  if (x > 0.0) {
    while (x >= 10.0) x /= 10.0, ++e;
    while (x < 1.0) x *= 10.0, --e;
    if (std::atof(fixed(x, p).c_str()) >= 10.0) x /= 10.0, ++e;  // rounding carried into a second digit
  }
  char exponent[16];
  std::snprintf(exponent, sizeof exponent, "E%c%02d", e < 0 ? '-' : '+', std::abs(e));
  return suppress_zeros(fixed(x, p), dimzin & 8) + exponent;
}

// Feet and inches: DIMZIN's bits 0 and 1 say whether zero feet and exactly
// zero inches are written (0 neither, 1 both, 2 zero feet only, 3 zero
// inches only); when neither part would be written the inches are.
std::string feet_and_inches(double feet, const std::string& inches, bool zero_inches, const UnitSettings& s) {
  int zeros = s.dimzin & 3;
  bool show_feet = feet != 0 || zeros == 1 || zeros == 2;
  bool show_inches = !zero_inches || zeros == 1 || zeros == 3 || !show_feet;
  std::string feet_text = whole(feet) + "'";
  if (!show_inches) return feet_text;
  std::string inches_text = inches + "\"";
  if (!show_feet) return inches_text;
  return feet_text + (s.unitmode == 1 ? "" : "-") + inches_text;
}

// F'-I.II": the inches rounded first, so that 11.999 inches carry into a foot.
std::string engineering(double x, int p, const UnitSettings& s) {
  double feet = std::floor(x / 12.0);
  std::string inches = fixed(x - feet * 12.0, p);
  if (std::atof(inches.c_str()) >= 12.0) feet += 1, inches = fixed(0.0, p);
  bool zero = std::atof(inches.c_str()) == 0.0;
  return feet_and_inches(feet, suppress_zeros(inches, s.dimzin), zero, s);
}

// The count of 1/2^p units nearest to x as whole units and a reduced
// fraction (numerator 0 for none).
struct Fraction {
  double whole;
  long numerator, denominator;
};

Fraction fraction_of(double x, int p) {
  long d = 1L << std::min(p, MAX_FRACTION_BITS);
  double n = round_half_up(x * static_cast<double>(d));
  double w = std::floor(n / static_cast<double>(d));
  double rest = n - w * static_cast<double>(d);
  long num = rest > 0 && rest < static_cast<double>(d) ? static_cast<long>(rest) : 0;
  if (num == 0) return {w, 0, 1};
  long g = std::gcd(num, d);
  return {w, num / g, d / g};
}

// W N/D, N/D or W; with UNITMODE 1 W-N/D.
std::string fraction_text(const Fraction& f, const UnitSettings& s) {
  if (f.numerator == 0) return whole(f.whole);
  std::string ratio = std::to_string(f.numerator) + "/" + std::to_string(f.denominator);
  if (f.whole == 0) return ratio;
  return whole(f.whole) + (s.unitmode == 1 ? "-" : " ") + ratio;
}

// F'-I N/D": the fraction is counted over the whole distance, so that it
// carries into inches and feet.
std::string architectural(double x, int p, const UnitSettings& s) {
  Fraction f = fraction_of(x, p);
  double feet = std::floor(f.whole / 12.0);
  double inches = f.whole - feet * 12.0;
  if (!(inches >= 0.0 && inches < 12.0)) inches = 0.0;  // beyond a double's whole numbers
  Fraction in_inches{inches, f.numerator, f.denominator};
  bool zero = inches == 0 && f.numerator == 0;
  return feet_and_inches(feet, fraction_text(in_inches, s), zero, s);
}

std::string distance_magnitude(double x, int mode, int p, const UnitSettings& s) {
  switch (mode) {
    case 1: return scientific(x, p, s.dimzin);
    case 2: return decimal(x, p, s.dimzin);
    case 3: return engineering(x, p, s);
    case 4: return architectural(x, p, s);
    default: return fraction_text(fraction_of(x, p), s);
  }
}

// ---- scanning numeric text --------------------------------------------------------
//
// Each scanner works on a text and a position and answers the value read
// with the position after it, or nothing when the text there does not fit.

struct Scan {
  double value;
  std::size_t end;
};
using Scanned = std::optional<Scan>;

bool digit_at(std::string_view s, std::size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }
bool char_at(std::string_view s, std::size_t i, char c) { return i < s.size() && s[i] == c; }
bool char_in(std::string_view s, std::size_t i, const char* set) {
  return i < s.size() && s[i] != '\0' && std::strchr(set, s[i]);
}

double text_value(std::string_view s, std::size_t from, std::size_t to) {
  return std::atof(std::string(s.substr(from, to - from)).c_str());
}

// An unsigned decimal number: digits, a point and digits (one digit at
// least), an optional exponent.
Scanned unsigned_number(std::string_view s, std::size_t i) {
  std::size_t start = i;
  int digits = 0;
  while (digit_at(s, i)) ++i, ++digits;
  if (char_at(s, i, '.')) {
    ++i;
    while (digit_at(s, i)) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (char_in(s, i, "eE")) {
    std::size_t j = i + 1;
    if (char_in(s, j, "+-")) ++j;
    if (digit_at(s, j)) {
      while (digit_at(s, j)) ++j;
      i = j;
    }
  }
  return Scan{text_value(s, start, i), i};
}

std::optional<std::size_t> digits_end(std::string_view s, std::size_t i) {
  std::size_t start = i;
  while (digit_at(s, i)) ++i;
  if (i == start) return std::nullopt;
  return i;
}

// N/D with a non-zero D.
Scanned ratio(std::string_view s, std::size_t i) {
  auto slash = digits_end(s, i);
  if (!slash || !char_at(s, *slash, '/')) return std::nullopt;
  auto end = digits_end(s, *slash + 1);
  if (!end) return std::nullopt;
  double d = text_value(s, *slash + 1, *end);
  if (d == 0.0) return std::nullopt;
  return Scan{text_value(s, i, *slash) / d, *end};
}

// N/D, W N/D, W-N/D, or a number.
Scanned fractional(std::string_view s, std::size_t i) {
  if (Scanned r = ratio(s, i)) return r;
  if (auto w = digits_end(s, i); w && char_in(s, *w, " -")) {
    if (Scanned r = ratio(s, *w + 1)) return Scan{text_value(s, i, *w) + r->value, r->end};
  }
  return unsigned_number(s, i);
}

// Inches: a fractional quantity with an optional inch mark.
Scanned inches(std::string_view s, std::size_t i) {
  Scanned in = fractional(s, i);
  if (in && char_at(s, in->end, '"')) ++in->end;
  return in;
}

// F', F'I", F'-I", F'I, I", I.
Scanned feet_inches(std::string_view s, std::size_t i) {
  Scanned feet = unsigned_number(s, i);
  if (!feet || !char_at(s, feet->end, '\'')) return inches(s, i);
  std::size_t after = feet->end + 1;
  std::size_t j = char_at(s, after, '-') ? after + 1 : after;
  if (Scanned in = inches(s, j)) return Scan{12.0 * feet->value + in->value, in->end};
  if (j == after) return Scan{12.0 * feet->value, after};
  return std::nullopt;
}

using Scanner = Scanned (*)(std::string_view, std::size_t);

// A leading minus sign before what the scanner reads.
Scanned signed_scan(Scanner scan, std::string_view s, std::size_t i) {
  bool negative = char_at(s, i, '-');
  Scanned r = scan(s, negative ? i + 1 : i);
  if (r && negative) r->value = -r->value;
  return r;
}

std::string_view trim_blanks(std::string_view s) {
  std::size_t a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  std::size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

// The whole text, without surrounding blanks, as the scanner reads it.
std::optional<double> whole_scan(Scanner scan, std::string_view text, bool with_sign = true) {
  std::string_view s = trim_blanks(text);
  Scanned r = with_sign ? signed_scan(scan, s, 0) : scan(s, 0);
  if (!r || r->end != s.size()) return std::nullopt;
  return r->value;
}

// ---- angles -----------------------------------------------------------------------

double degrees_of(double radians) { return radians * 180.0 / PI; }
double radians_of(double degrees) { return degrees * PI / 180.0; }

// A value below `full` with p decimals and its suffix; a value that rounds
// to the full turn is written as 0.
std::string turn_text(double x, double full, int p, const char* suffix, int dimzin) {
  std::string text = fixed(x, p);
  if (std::atof(text.c_str()) >= std::atof(fixed(full, p).c_str())) text = fixed(0.0, p);
  return suppress_zeros(text, dimzin) + suffix;
}

// The units of one degree at precision p: degrees, minutes, seconds, then
// tenths of seconds and so on.
double dms_units(int p) {
  if (p == 0) return 1.0;
  if (p <= 2) return 60.0;
  return 3600.0 * std::pow(10.0, std::max(0, p - 4));
}

// DdM'S" from a count of the precision's units.
std::string dms_from_units(double total, int p, int dimzin) {
  double units = dms_units(p);
  double d = std::floor(total / units);
  double remaining = total - d * units;
  if (p == 0) return whole(d) + "d";
  if (p <= 2) return whole(d) + "d" + whole(std::trunc(remaining)) + "'";
  double per_minute = units / 60.0;
  double m = std::floor(remaining / per_minute);
  double seconds = (remaining - m * per_minute) / (units / 3600.0);
  return whole(d) + "d" + whole(m) + "'" + suppress_zeros(fixed(seconds, std::max(0, p - 4)), dimzin & 8) + "\"";
}

// Degrees below a full turn as DdM'S", rounded to the precision's unit
// first; a full turn is written as 0.
std::string dms_text(double degrees, int p, int dimzin) {
  double units = dms_units(p);
  double total = round_half_up(degrees * units);
  if (total >= 360.0 * units) total = 0;
  return dms_from_units(total, p, dimzin);
}

// A bearing: N or S, the angle from that pole towards E or W, then E or W;
// the directions of the axes alone.
std::string bearing_text(double degrees, int p, const UnitSettings& s) {
  double units = dms_units(p);
  double total = round_half_up(degrees * units);
  double quarter = 90.0 * units;
  if (total >= 4 * quarter) total = 0;
  if (total == 0) return "E";
  if (total == quarter) return "N";
  if (total == 2 * quarter) return "W";
  if (total == 3 * quarter) return "S";
  const char* gap = s.unitmode == 1 ? "" : " ";
  auto bearing = [&](const char* pole, double from_pole, const char* towards) {
    return pole + std::string(gap) + dms_from_units(from_pole, p, s.dimzin) + gap + towards;
  };
  if (total < quarter) return bearing("N", quarter - total, "E");
  if (total < 2 * quarter) return bearing("N", total - quarter, "W");
  if (total < 3 * quarter) return bearing("S", 3 * quarter - total, "W");
  return bearing("S", total - 3 * quarter, "E");
}

// A number followed by the mark character.
Scanned marked_number(std::string_view s, std::size_t i, char mark) {
  Scanned n = unsigned_number(s, i);
  if (!n || !char_at(s, n->end, mark)) return std::nullopt;
  return Scan{n->value, n->end + 1};
}

// D, Dd, DdM', DdM'S" and the shorter forms: degrees.
Scanned dms(std::string_view s, std::size_t i) {
  Scanned d = unsigned_number(s, i);
  if (!d || !char_in(s, d->end, "dD")) return d;
  std::size_t after = d->end + 1;
  Scanned m = marked_number(s, after, '\'');
  std::size_t after_m = m ? m->end : after;
  Scanned sec = marked_number(s, after_m, '"');
  double value = d->value + (m ? m->value / 60.0 : 0.0) + (sec ? sec->value / 3600.0 : 0.0);
  return Scan{value, sec ? sec->end : after_m};
}

// A number with an optional suffix letter (either case).
Scanned suffixed(std::string_view s, std::size_t i, const char* suffix) {
  Scanned n = unsigned_number(s, i);
  if (n && char_in(s, n->end, suffix)) ++n->end;
  return n;
}

Scanned grads(std::string_view s, std::size_t i) {
  Scanned g = suffixed(s, i, "gG");
  if (g) g->value *= 0.9;
  return g;
}

Scanned radians(std::string_view s, std::size_t i) {
  Scanned r = suffixed(s, i, "rR");
  if (r) r->value = degrees_of(r->value);
  return r;
}

char upper_at(std::string_view s, std::size_t i) {
  if (i >= s.size()) return '\0';
  char c = s[i];
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

std::size_t skip_blanks(std::string_view s, std::size_t i) {
  while (char_at(s, i, ' ')) ++i;
  return i;
}

// N 45d E, N45dE, and the directions alone: degrees counted from east.
Scanned bearing(std::string_view s, std::size_t i) {
  char pole = upper_at(s, i);
  if ((pole == 'N' || pole == 'S') && s.size() == i + 1) return Scan{pole == 'N' ? 90.0 : 270.0, i + 1};
  if (pole == 'E' || pole == 'W') return Scan{pole == 'E' ? 0.0 : 180.0, i + 1};
  if (pole != 'N' && pole != 'S') return std::nullopt;
  Scanned angle = dms(s, skip_blanks(s, i + 1));
  if (!angle) return std::nullopt;
  std::size_t k = skip_blanks(s, angle->end);
  char towards = upper_at(s, k);
  if (towards != 'E' && towards != 'W') return std::nullopt;
  double a = angle->value;
  double degrees = pole == 'N' ? (towards == 'E' ? 90.0 - a : 90.0 + a) : (towards == 'W' ? 270.0 - a : 270.0 + a);
  return Scan{degrees, k + 1};
}

// The angle as shown: measured from the base, clockwise for ANGDIR 1.
double shown_angle(double angle, const UnitSettings& s) {
  double relative = angle - s.angbase;
  return normal_angle(s.angdir == 1 ? -relative : relative);
}

// The angle a shown one stands for.
double actual_angle(double shown, const UnitSettings& s) {
  return normal_angle(s.angbase + (s.angdir == 1 ? -shown : shown));
}

}  // namespace

std::optional<std::string> distance_text(double value, int mode, int precision, const UnitSettings& settings) {
  if (mode < 1 || mode > 5 || precision < 0) return std::nullopt;
  if (!std::isfinite(value)) return non_finite_text(value);
  std::string text = distance_magnitude(std::fabs(value), mode, std::min(precision, 16), settings);
  if (value < 0 && has_nonzero_digit(text)) text = "-" + text;
  return text;
}

std::optional<double> distance_value(std::string_view text, int mode) {
  switch (mode) {
    case 1:
    case 2: return whole_scan(unsigned_number, text);
    case 3:
    case 4: return whole_scan(feet_inches, text);
    case 5: return whole_scan(fractional, text);
    default: return std::nullopt;
  }
}

std::optional<std::string> angle_text(double angle, int unit, int precision, const UnitSettings& settings) {
  if (unit < 0 || unit > 4 || precision < 0 || !std::isfinite(angle)) return std::nullopt;
  int p = std::min(precision, 12);
  double a = shown_angle(angle, settings);
  switch (unit) {
    case 0: return turn_text(degrees_of(a), 360.0, p, "", settings.dimzin);
    case 1: return dms_text(degrees_of(a), p, settings.dimzin);
    case 2: return turn_text(a * 200.0 / PI, 400.0, p, "g", settings.dimzin);
    case 3: return turn_text(a, FULL_TURN, p, "r", settings.dimzin);
    default: return bearing_text(degrees_of(a), p, settings);
  }
}

std::optional<double> angle_value(std::string_view text, int unit, const UnitSettings& settings) {
  std::optional<double> degrees;
  switch (unit) {
    case 0:
    case 1: degrees = whole_scan(dms, text); break;
    case 2: degrees = whole_scan(grads, text); break;
    case 3: degrees = whole_scan(radians, text); break;
    case 4:
      degrees = whole_scan(bearing, text, false);
      if (!degrees) degrees = whole_scan(dms, text);
      break;
    default: return std::nullopt;
  }
  if (!degrees || !std::isfinite(*degrees)) return std::nullopt;
  return actual_angle(normal_angle(radians_of(*degrees)), settings);
}

}  // namespace fesk

namespace {

constexpr std::size_t ANSWER_SIZE = 512;

int answer_text(const std::optional<std::string>& text, char* buffer) {
  if (!text || !buffer) return RTERROR;
  std::size_t n = std::min(text->size(), ANSWER_SIZE - 1);
  std::memcpy(buffer, text->data(), n);
  buffer[n] = '\0';
  return RTNORM;
}

int answer_value(const std::optional<double>& value, double* result) {
  if (!value || !result) return RTERROR;
  *result = *value;
  return RTNORM;
}

// A mode or precision argument: -1 takes the drawing's variable.
int or_variable(int argument, const char* variable) {
  return argument == -1 ? static_cast<int>(fesk::sysvar_int(variable)) : argument;
}

}  // namespace

extern "C" {

OXA_EXPORT int ads_rtos(double value, int mode, int precision, char* text) {
  return answer_text(fesk::distance_text(value, or_variable(mode, "LUNITS"), or_variable(precision, "LUPREC"),
                                         fesk::UnitSettings::current()),
                     text);
}

OXA_EXPORT int ads_distof(const char* text, int mode, double* value) {
  if (!text) return RTERROR;
  return answer_value(fesk::distance_value(text, or_variable(mode, "LUNITS")), value);
}

OXA_EXPORT int ads_angtos(double angle, int mode, int precision, char* text) {
  return answer_text(fesk::angle_text(angle, or_variable(mode, "AUNITS"), or_variable(precision, "AUPREC"),
                                      fesk::UnitSettings::current()),
                     text);
}

OXA_EXPORT int ads_angtof(const char* text, int mode, double* value) {
  if (!text) return RTERROR;
  return answer_value(fesk::angle_value(text, or_variable(mode, "AUNITS"), fesk::UnitSettings::current()), value);
}

OXA_EXPORT int ads_cvunit(double value, const char* from_unit, const char* to_unit, double* result) {
  if (!from_unit || !to_unit) return RTERROR;
  return answer_value(fesk::convert_units(value, from_unit, to_unit), result);
}

// Case matters, as AutoLISP's WCMATCH compares.
OXA_EXPORT int ads_wcmatch(const char* text, const char* pattern) {
  if (!text || !pattern) return RTERROR;
  return fesk::wildcard_match(text, pattern, false) ? RTNORM : RTERROR;
}

}  // extern "C"
