// Distances and angles as text and back, in the drawing's units, and the
// conversion of values between named units.
//
// Distance modes: 1 scientific, 2 decimal, 3 engineering (feet and decimal
// inches), 4 architectural (feet and fractional inches), 5 fractional.
// Angle units: 0 degrees, 1 degrees/minutes/seconds, 2 grads, 3 radians,
// 4 surveyor's bearings.  The precision is the number of decimals, for
// fractions the power of two of the denominator; for degrees/minutes/
// seconds 0 shows degrees, 1 and 2 add minutes, 3 and 4 seconds, and each
// further step a decimal of the seconds.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace fesk {

// How numbers are written: DIMZIN's zero suppression (bits 0 and 1 for
// zero feet and inches, 4 leading and 8 trailing decimal zeros) and
// UNITMODE (1: feet and inches and bearings as they are typed, without
// blanks or the dash after the feet).  Angles are shown measured from
// ANGBASE, clockwise when ANGDIR is 1.
struct UnitSettings {
  int dimzin = 0;
  int unitmode = 0;
  double angbase = 0.0;
  int angdir = 0;

  // The settings of the current drawing's variables.
  static UnitSettings current();
};

// nullopt for a mode or precision out of range.  An infinity or a NaN is
// written as "inf.0", "-inf.0" or "nan.0".
std::optional<std::string> distance_text(double value, int mode, int precision, const UnitSettings& settings);
// Reads a distance written in the mode, or typed at the keyboard in it.
std::optional<double> distance_value(std::string_view text, int mode);

// The angle (radians, from east counter-clockwise) reduced into one turn
// and written relative to the base and direction; nullopt for a unit or a
// precision out of range and for an angle that is no finite number.
std::optional<std::string> angle_text(double angle, int unit, int precision, const UnitSettings& settings);
// Reads an angle in the unit, taken relative to the base and direction:
// the answer is in radians from east counter-clockwise, within one turn.
std::optional<double> angle_value(std::string_view text, int unit, const UnitSettings& settings);

// value in the unit `from` as a value in the unit `to`: names such as
// "inch", "feet", "sq meter", "cubic foot", "km/h", "celsius"; nullopt for
// a name that is not known and for units of different kinds.
std::optional<double> convert_units(double value, std::string_view from, std::string_view to);

}  // namespace fesk
