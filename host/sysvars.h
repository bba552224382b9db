// fesk's system variables: a table of the variables applications read and
// set, each with its type, default, range and whether programs may set it.
//
// Variables a drawing file keeps in its HEADER section ($CLAYER, $LUNITS,
// ...) live in the current drawing: they are read from its header and
// written there when set, so that a drawing saved unchanged keeps its
// header as it was.  The others live in the session.  Names compare
// without letter case.
//
// The host's own code reads and sets them through the typed calls below;
// ads_getvar and ads_setvar are the applications' way in.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dwg/groups.h"

namespace fesk {

enum class SysvarType {
  Short,    // a 16-bit integer (RT_SHORT)
  Long,     // a 32-bit integer (RT_LONG)
  Real,     // RT_REAL
  String,   // RT_STR
  Point2,   // X and Y (RT_POINT; Z is 0)
  Point3,   // RT_3DPOINT
};

struct SysvarValue {
  SysvarType type = SysvarType::Short;
  long integer = 0;    // Short, Long
  double real = 0.0;   // Real
  std::string text;    // String
  dwg::Point point;    // Point2, Point3

  static SysvarValue of_integer(long i, SysvarType t = SysvarType::Short) { return {t, i, 0.0, {}, {}}; }
  static SysvarValue of_real(double d) { return {SysvarType::Real, 0, d, {}, {}}; }
  static SysvarValue of_text(std::string s) { return {SysvarType::String, 0, 0.0, std::move(s), {}}; }
  static SysvarValue of_point(dwg::Point p, SysvarType t = SysvarType::Point3) { return {t, 0, 0.0, {}, p}; }
};

// Why a setting was refused.
enum class SysvarSet {
  Done,
  Unknown,     // no such variable
  ReadOnly,    // programs may not set it
  WrongType,   // a value of another type
  OutOfRange,  // outside the variable's range, or no valid value (a layer that does not exist)
};

// The names of every variable, in upper case, in the table's order.
std::vector<std::string> sysvar_names();
// The variable's type; nullopt for a name that is no variable.
std::optional<SysvarType> sysvar_type(std::string_view name);
// The current value, of the variable's own type; nullopt for an unknown name.
std::optional<SysvarValue> get_sysvar(std::string_view name);

// Sets a variable from a value of a fitting type: an integer for a real
// variable, a 2D point for a 3D one (Z 0) and a 3D point for a 2D one (Z
// dropped) are taken too.  by_host: the host's own setting, which may set
// read-only variables (CMDACTIVE, EXTMIN, the UCS, ...); the range still
// holds.
SysvarSet set_sysvar(std::string_view name, const SysvarValue& value, bool by_host = false);

// Typed reading for the host's own code.  A name that is unknown, or a
// variable of another kind, answers 0, 0.0, "" or the origin (an integer
// variable reads as a real too).
long sysvar_int(std::string_view name);
double sysvar_real(std::string_view name);
std::string sysvar_string(std::string_view name);
dwg::Point sysvar_point(std::string_view name);

// Typed setting by the host (by_host above): false when refused.
bool set_sysvar_int(std::string_view name, long value);
bool set_sysvar_real(std::string_view name, double value);
bool set_sysvar_string(std::string_view name, std::string_view value);
bool set_sysvar_point(std::string_view name, dwg::Point value);

// Every session variable back to its default (the drawing's variables go
// with the drawing); for a new session and for tests.
void reset_session_sysvars();

}  // namespace fesk
