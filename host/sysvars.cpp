// fesk's system variables: the table, the drawing header for the variables
// a drawing keeps, the session for the others, and ads_getvar/ads_setvar.
#include "host/sysvars.h"

#include <strings.h>
#include <unistd.h>

#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <numbers>
#include <vector>

#include "host/document.h"
#include "zizezo/ads.h"

namespace fesk {
namespace {

using T = SysvarType;

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double SHORT_MIN = -32768, SHORT_MAX = 32767;

// Where a variable's value lives.
enum class Home {
  Session,   // fesk's session
  Header,    // the drawing's HEADER section, as $NAME
  Computed,  // worked out when read (dates, the drawing's file)
};

enum Flags : unsigned {
  NONE = 0,
  READ_ONLY = 1,
  POSITIVE = 2,  // a real that must be greater than its lower bound
  DEGREES = 4,   // an angle (radians) that the header keeps in degrees, as DXF keeps angles
};

struct Definition {
  const char* name;
  SysvarType type;
  Home home;
  int code;              // Header: the group code of the value (X of a point)
  const char* fallback;  // the default: "2", "2.5", "0,0,0", text
  double lo, hi;         // the range of a number
  unsigned flags;
  // Checks (and may put into its stored form) a value about to be set.
  bool (*accept)(SysvarValue&) = nullptr;
  // The value of a Computed variable.
  SysvarValue (*compute)() = nullptr;
};

// ---- validators -------------------------------------------------------------------

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// The name of a table entry as the table spells it, or "" when there is none.
std::string entry_name(const char* table, std::string_view name) {
  const dwg::Drawing& d = drawing();
  dwg::RecordId id = d.table_entry(table, name);
  if (id == dwg::NO_RECORD) return "";
  for (const dwg::Tag& t : d.record(id).tags)
    if (t.code == 2) return t.value;
  return "";
}

// A layer that exists and is not frozen.
bool accept_layer(SysvarValue& v) {
  std::string name = entry_name("LAYER", v.text);
  if (name.empty()) return false;
  dwg::RecordId id = drawing().table_entry("LAYER", name);
  for (const dwg::Tag& t : drawing().record(id).tags)
    if (t.code == 70 && (dwg::parse_integer(t.value).value_or(0) & 1)) return false;
  v.text = name;
  return true;
}

bool accept_by_or_entry(SysvarValue& v, const char* table) {
  std::string u = upper(v.text);
  if (u == "BYLAYER" || u == "BYBLOCK") {
    v.text = u == "BYLAYER" ? "ByLayer" : "ByBlock";
    return true;
  }
  std::string name = entry_name(table, v.text);
  if (name.empty()) return false;
  v.text = name;
  return true;
}

bool accept_linetype(SysvarValue& v) { return accept_by_or_entry(v, "LTYPE"); }

bool accept_style(SysvarValue& v) {
  std::string name = entry_name("STYLE", v.text);
  if (name.empty()) return false;
  v.text = name;
  return true;
}

// The colour number of a colour text: BYLAYER 256, BYBLOCK 0, 1 to 255, or
// one of the seven named colours; -1 for anything else.
long colour_number(std::string_view text) {
  static const char* const NAMES[] = {"RED", "YELLOW", "GREEN", "CYAN", "BLUE", "MAGENTA", "WHITE"};
  std::string u = upper(text);
  if (u == "BYLAYER") return 256;
  if (u == "BYBLOCK") return 0;
  for (long i = 0; i < 7; ++i)
    if (u == NAMES[i]) return i + 1;
  auto n = dwg::parse_integer(u);
  return n && *n >= 1 && *n <= 255 ? static_cast<long>(*n) : -1;
}

std::string colour_text(long n) {
  if (n == 256) return "BYLAYER";
  if (n == 0) return "BYBLOCK";
  return std::to_string(n);
}

bool accept_colour(SysvarValue& v) {
  long n = colour_number(v.text);
  if (n < 0) return false;
  v.text = colour_text(n);
  return true;
}

// Point styles: 0 to 4, plus 32 (circle) and 64 (square).
bool accept_point_mode(SysvarValue& v) { return v.integer % 32 <= 4; }

// ---- computed variables -----------------------------------------------------------

std::string file_part(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

SysvarValue dwgname() {
  const std::string& path = drawing_path();
  return SysvarValue::of_text(path.empty() ? "Drawing1.dwg" : file_part(path));
}

std::string current_directory() {
  std::vector<char> buffer(4096);
  return getcwd(buffer.data(), buffer.size()) ? std::string(buffer.data()) : std::string(".");
}

SysvarValue dwgprefix() {
  std::string path = drawing_path();
  std::size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? current_directory() : path.substr(0, slash);
  if (!path.empty() && path[0] != '/' && slash != std::string::npos) dir = current_directory() + "/" + dir;
  if (dir.empty() || dir.back() != '/') dir += '/';
  return SysvarValue::of_text(dir);
}

SysvarValue dwgtitled() { return SysvarValue::of_integer(drawing_path().empty() ? 0 : 1); }

// The local time now, with its milliseconds.
std::tm local_now(int& millis) {
  auto now = std::chrono::system_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  millis = static_cast<int>(ms % 1000);
  std::tm t{};
  localtime_r(&seconds, &t);
  return t;
}

// YYYYMMDD.HHMMSSmmm
SysvarValue cdate() {
  int ms = 0;
  std::tm t = local_now(ms);
  double day = (t.tm_year + 1900) * 10000.0 + (t.tm_mon + 1) * 100.0 + t.tm_mday;
  double time = t.tm_hour * 1e-2 + t.tm_min * 1e-4 + t.tm_sec * 1e-6 + ms * 1e-9;
  return SysvarValue::of_real(day + time);
}

// The Julian day number with the part of the day since midnight, local time.
double julian_now() {
  int ms = 0;
  std::tm t = local_now(ms);
  std::tm midnight = t;
  midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
  // Days since 1970-01-01 of the local calendar date, via timegm of the
  // same fields (which takes them as UTC, without a zone's shift).
  std::time_t days = timegm(&midnight) / 86400;
  double fraction = (t.tm_hour * 3600.0 + t.tm_min * 60.0 + t.tm_sec + ms / 1000.0) / 86400.0;
  return 2440588.0 + static_cast<double>(days) + fraction;
}

SysvarValue date() { return SysvarValue::of_real(julian_now()); }

SysvarValue millisecs() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  return SysvarValue::of_integer(static_cast<long>(ms.count() % 2147483647), T::Long);
}

SysvarValue loginname() {
  const char* user = std::getenv("USER");
  return SysvarValue::of_text(user ? user : "");
}

// The directory of temporary files, with a trailing separator.
SysvarValue tempprefix() {
  const char* dir = std::getenv("TMPDIR");
  std::string prefix = dir && *dir ? dir : "/tmp";
  if (prefix.back() != '/') prefix += '/';
  return SysvarValue::of_text(prefix);
}

SysvarValue worlducs();

// ---- the table --------------------------------------------------------------------

const Definition TABLE[] = {
    // The drawing's current settings.
    {"CLAYER", T::String, Home::Header, 8, "0", 0, 0, NONE, accept_layer},
    {"CECOLOR", T::String, Home::Header, 62, "BYLAYER", 0, 0, NONE, accept_colour},
    {"CELTYPE", T::String, Home::Header, 6, "ByLayer", 0, 0, NONE, accept_linetype},
    {"CELTSCALE", T::Real, Home::Header, 40, "1.0", 0, INF, POSITIVE},
    {"TEXTSTYLE", T::String, Home::Header, 7, "Standard", 0, 0, NONE, accept_style},
    {"TEXTSIZE", T::Real, Home::Header, 40, "2.5", 0, INF, POSITIVE},
    {"DIMSCALE", T::Real, Home::Header, 40, "1.0", 0, INF, NONE},
    {"DIMSTYLE", T::String, Home::Header, 2, "Standard", 0, 0, READ_ONLY},
    {"DIMZIN", T::Short, Home::Header, 70, "0", 0, 15, NONE},
    {"LTSCALE", T::Real, Home::Header, 40, "1.0", 0, INF, POSITIVE},
    {"OSMODE", T::Short, Home::Header, 70, "0", 0, 32767, NONE},
    {"ORTHOMODE", T::Short, Home::Header, 70, "0", 0, 1, NONE},
    {"FILLETRAD", T::Real, Home::Header, 40, "0.0", 0, INF, NONE},
    {"ELEVATION", T::Real, Home::Header, 40, "0.0", -INF, INF, NONE},
    {"THICKNESS", T::Real, Home::Header, 40, "0.0", -INF, INF, NONE},
    {"PLINEWID", T::Real, Home::Header, 40, "0.0", 0, INF, NONE},
    {"PDMODE", T::Short, Home::Header, 70, "0", 0, 100, NONE, accept_point_mode},
    {"PDSIZE", T::Real, Home::Header, 40, "0.0", -INF, INF, NONE},
    {"MIRRTEXT", T::Short, Home::Header, 70, "0", 0, 1, NONE},
    {"TILEMODE", T::Short, Home::Header, 70, "1", 0, 1, NONE},
    {"INSUNITS", T::Short, Home::Header, 70, "0", 0, 24, NONE},
    {"MEASUREMENT", T::Short, Home::Header, 70, "0", 0, 1, NONE},
    {"ATTMODE", T::Short, Home::Header, 70, "1", 0, 2, NONE},
    {"FILLMODE", T::Short, Home::Header, 70, "1", 0, 1, NONE},
    {"QTEXTMODE", T::Short, Home::Header, 70, "0", 0, 1, NONE},
    {"PLINEGEN", T::Short, Home::Header, 70, "0", 0, 1, NONE},
    {"CHAMFERA", T::Real, Home::Header, 40, "0.0", 0, INF, NONE},
    {"CHAMFERB", T::Real, Home::Header, 40, "0.0", 0, INF, NONE},
    {"DWGCODEPAGE", T::String, Home::Header, 3, "ANSI_1252", 0, 0, READ_ONLY},
    // Units of distances and angles.
    {"LUNITS", T::Short, Home::Header, 70, "2", 1, 5, NONE},
    {"LUPREC", T::Short, Home::Header, 70, "4", 0, 8, NONE},
    {"AUNITS", T::Short, Home::Header, 70, "0", 0, 4, NONE},
    {"AUPREC", T::Short, Home::Header, 70, "0", 0, 8, NONE},
    {"ANGBASE", T::Real, Home::Header, 50, "0.0", -INF, INF, DEGREES},
    {"ANGDIR", T::Short, Home::Header, 70, "0", 0, 1, NONE},
    {"UNITMODE", T::Short, Home::Header, 70, "0", 0, 1, NONE},
    // Extents, limits, the insertion base and the user coordinate system.
    {"INSBASE", T::Point3, Home::Header, 10, "0,0,0", 0, 0, NONE},
    {"EXTMIN", T::Point3, Home::Header, 10, "1e20,1e20,1e20", 0, 0, READ_ONLY},
    {"EXTMAX", T::Point3, Home::Header, 10, "-1e20,-1e20,-1e20", 0, 0, READ_ONLY},
    {"LIMMIN", T::Point2, Home::Header, 10, "0,0", 0, 0, NONE},
    {"LIMMAX", T::Point2, Home::Header, 10, "420,297", 0, 0, NONE},
    {"LIMCHECK", T::Short, Home::Header, 70, "0", 0, 1, NONE},
    {"UCSORG", T::Point3, Home::Header, 10, "0,0,0", 0, 0, READ_ONLY},
    {"UCSXDIR", T::Point3, Home::Header, 10, "1,0,0", 0, 0, READ_ONLY},
    {"UCSYDIR", T::Point3, Home::Header, 10, "0,1,0", 0, 0, READ_ONLY},
    {"UCSNAME", T::String, Home::Header, 2, "", 0, 0, READ_ONLY},
    {"WORLDUCS", T::Short, Home::Computed, 0, "1", 0, 1, READ_ONLY, nullptr, worlducs},
    {"TDCREATE", T::Real, Home::Header, 40, "", 0, 0, READ_ONLY, nullptr, date},
    {"TDUPDATE", T::Real, Home::Header, 40, "", 0, 0, READ_ONLY, nullptr, date},
    // The view: the plan view of the limits until the host keeps views.
    {"VIEWCTR", T::Point3, Home::Session, 0, "210,148.5,0", 0, 0, READ_ONLY},
    {"VIEWSIZE", T::Real, Home::Session, 0, "297.0", 0, 0, READ_ONLY},
    {"VIEWDIR", T::Point3, Home::Session, 0, "0,0,1", 0, 0, READ_ONLY},
    {"TARGET", T::Point3, Home::Session, 0, "0,0,0", 0, 0, READ_ONLY},
    {"VIEWTWIST", T::Real, Home::Session, 0, "0.0", 0, 0, READ_ONLY},
    {"CVPORT", T::Short, Home::Session, 0, "2", 1, 32767, NONE},
    // Picks, snaps and input.
    {"PICKBOX", T::Short, Home::Session, 0, "3", 0, 50, NONE},
    {"APERTURE", T::Short, Home::Session, 0, "10", 1, 50, NONE},
    {"LASTPOINT", T::Point3, Home::Session, 0, "0,0,0", 0, 0, NONE},
    {"SNAPMODE", T::Short, Home::Session, 0, "0", 0, 1, NONE},
    {"SNAPUNIT", T::Point2, Home::Session, 0, "10,10", 0, 0, NONE},
    {"SNAPANG", T::Real, Home::Session, 0, "0.0", -INF, INF, NONE},
    {"GRIDUNIT", T::Point2, Home::Session, 0, "10,10", 0, 0, NONE},
    {"DRAGMODE", T::Short, Home::Session, 0, "2", 0, 2, NONE},
    {"TRIMMODE", T::Short, Home::Session, 0, "1", 0, 1, NONE},
    {"EDGEMODE", T::Short, Home::Session, 0, "0", 0, 1, NONE},
    {"GRIDMODE", T::Short, Home::Session, 0, "0", 0, 1, NONE},
    {"OSNAPCOORD", T::Short, Home::Session, 0, "2", 0, 2, NONE},
    {"PICKFIRST", T::Short, Home::Session, 0, "1", 0, 1, NONE},
    {"PICKADD", T::Short, Home::Session, 0, "1", 0, 1, NONE},
    {"HIGHLIGHT", T::Short, Home::Session, 0, "1", 0, 1, NONE},
    {"POLYSIDES", T::Short, Home::Session, 0, "4", 3, 1024, NONE},
    {"OFFSETDIST", T::Real, Home::Session, 0, "-1.0", -INF, INF, NONE},
    // The command line and dialogs.
    {"CMDECHO", T::Short, Home::Session, 0, "1", 0, 1, NONE},
    {"CMDACTIVE", T::Short, Home::Session, 0, "0", 0, 63, READ_ONLY},
    {"EXPERT", T::Short, Home::Session, 0, "0", 0, 5, NONE},
    {"FILEDIA", T::Short, Home::Session, 0, "1", 0, 1, NONE},
    {"CMDDIA", T::Short, Home::Session, 0, "1", 0, 1, NONE},
    {"ATTREQ", T::Short, Home::Session, 0, "1", 0, 1, NONE},
    {"ATTDIA", T::Short, Home::Session, 0, "0", 0, 1, NONE},
    {"MENUECHO", T::Short, Home::Session, 0, "0", 0, 15, NONE},
    {"NOMUTT", T::Short, Home::Session, 0, "0", 0, 1, NONE},
    {"BLIPMODE", T::Short, Home::Session, 0, "0", 0, 1, NONE},
    {"TEXTEVAL", T::Short, Home::Session, 0, "0", 0, 1, NONE},
    {"UCSICON", T::Short, Home::Session, 0, "3", 0, 3, NONE},
    {"MODEMACRO", T::String, Home::Session, 0, "", 0, 0, NONE},
    {"SCREENSIZE", T::Point2, Home::Session, 0, "800,600", 0, 0, READ_ONLY},
    {"ERRNO", T::Short, Home::Session, 0, "0", SHORT_MIN, SHORT_MAX, NONE},
    // The drawing's file, the time and the program.
    {"DWGNAME", T::String, Home::Computed, 0, "", 0, 0, READ_ONLY, nullptr, dwgname},
    {"DWGPREFIX", T::String, Home::Computed, 0, "", 0, 0, READ_ONLY, nullptr, dwgprefix},
    {"DWGTITLED", T::Short, Home::Computed, 0, "", 0, 0, READ_ONLY, nullptr, dwgtitled},
    {"CDATE", T::Real, Home::Computed, 0, "", 0, 0, READ_ONLY, nullptr, cdate},
    {"DATE", T::Real, Home::Computed, 0, "", 0, 0, READ_ONLY, nullptr, date},
    {"MILLISECS", T::Long, Home::Computed, 0, "", 0, 0, READ_ONLY, nullptr, millisecs},
    {"LOGINNAME", T::String, Home::Computed, 0, "", 0, 0, READ_ONLY, nullptr, loginname},
    {"ACADVER", T::String, Home::Session, 0, "15.0", 0, 0, READ_ONLY},
    {"PLATFORM", T::String, Home::Session, 0, "Linux", 0, 0, READ_ONLY},
    {"SYSCODEPAGE", T::String, Home::Session, 0, "ANSI_1252", 0, 0, READ_ONLY},
    {"SAVENAME", T::String, Home::Session, 0, "", 0, 0, READ_ONLY},
    {"TEMPPREFIX", T::String, Home::Computed, 0, "", 0, 0, READ_ONLY, nullptr, tempprefix},
    // The applications' own.
    {"USERI1", T::Short, Home::Session, 0, "0", SHORT_MIN, SHORT_MAX, NONE},
    {"USERI2", T::Short, Home::Session, 0, "0", SHORT_MIN, SHORT_MAX, NONE},
    {"USERI3", T::Short, Home::Session, 0, "0", SHORT_MIN, SHORT_MAX, NONE},
    {"USERI4", T::Short, Home::Session, 0, "0", SHORT_MIN, SHORT_MAX, NONE},
    {"USERI5", T::Short, Home::Session, 0, "0", SHORT_MIN, SHORT_MAX, NONE},
    {"USERR1", T::Real, Home::Session, 0, "0.0", -INF, INF, NONE},
    {"USERR2", T::Real, Home::Session, 0, "0.0", -INF, INF, NONE},
    {"USERR3", T::Real, Home::Session, 0, "0.0", -INF, INF, NONE},
    {"USERR4", T::Real, Home::Session, 0, "0.0", -INF, INF, NONE},
    {"USERR5", T::Real, Home::Session, 0, "0.0", -INF, INF, NONE},
    {"USERS1", T::String, Home::Session, 0, "", 0, 0, NONE},
    {"USERS2", T::String, Home::Session, 0, "", 0, 0, NONE},
    {"USERS3", T::String, Home::Session, 0, "", 0, 0, NONE},
    {"USERS4", T::String, Home::Session, 0, "", 0, 0, NONE},
    {"USERS5", T::String, Home::Session, 0, "", 0, 0, NONE},
};

const Definition* find_definition(std::string_view name) {
  for (const Definition& d : TABLE)
    if (name.size() == std::strlen(d.name) && strncasecmp(d.name, name.data(), name.size()) == 0) return &d;
  return nullptr;
}

bool is_integer(T t) { return t == T::Short || t == T::Long; }
bool is_point(T t) { return t == T::Point2 || t == T::Point3; }

// The default text of the table, as a value of the variable's type.
SysvarValue default_value(const Definition& d) {
  SysvarValue v;
  v.type = d.type;
  if (is_integer(d.type)) v.integer = std::strtol(d.fallback, nullptr, 10);
  else if (d.type == T::Real) v.real = std::strtod(d.fallback, nullptr);
  else if (d.type == T::String) v.text = d.fallback;
  else {
    char* end = nullptr;
    v.point.x = std::strtod(d.fallback, &end);
    v.point.y = std::strtod(end + 1, &end);
    v.point.z = *end == ',' ? std::strtod(end + 1, nullptr) : 0.0;
  }
  return v;
}

// ---- the session ------------------------------------------------------------------

std::map<std::string, SysvarValue>& session() {
  static std::map<std::string, SysvarValue> values;
  return values;
}

SysvarValue session_value(const Definition& d) {
  auto it = session().find(d.name);
  return it == session().end() ? default_value(d) : it->second;
}

// ---- the drawing header -----------------------------------------------------------

std::string header_name(const Definition& d) { return std::string("$") + d.name; }

// The value the header holds for the variable; nullopt when it holds none
// (or none that reads as the variable's type).
std::optional<SysvarValue> header_value(const Definition& d) {
  std::optional<dwg::Tags> tags = drawing().header_variable(header_name(d));
  if (!tags || tags->empty()) return std::nullopt;
  std::vector<dwg::Group> groups = dwg::groups_of(*tags);
  const dwg::Group& g = groups[0];
  SysvarValue v;
  v.type = d.type;
  if (d.code == 62) {  // the current colour, kept as its number
    auto* n = std::get_if<std::int64_t>(&g.value);
    if (!n) return std::nullopt;
    v.text = colour_text(static_cast<long>(*n));
  } else if (is_integer(d.type)) {
    auto* n = std::get_if<std::int64_t>(&g.value);
    if (!n) return std::nullopt;
    v.integer = static_cast<long>(*n);
  } else if (d.type == T::Real) {
    auto* r = std::get_if<double>(&g.value);
    if (!r) return std::nullopt;
    v.real = d.flags & DEGREES ? *r * std::numbers::pi / 180.0 : *r;
  } else if (d.type == T::String) {
    auto* s = std::get_if<std::string>(&g.value);
    if (!s) return std::nullopt;
    v.text = *s;
    // The file spells the linetypes of the layer and block "ByLayer" and
    // "ByBlock"; programs read them as BYLAYER and BYBLOCK.
    if (d.accept == accept_linetype && (upper(v.text) == "BYLAYER" || upper(v.text) == "BYBLOCK")) v.text = upper(v.text);
  } else {
    auto* p = std::get_if<dwg::Point>(&g.value);
    if (!p) return std::nullopt;
    v.point = *p;
    if (d.type == T::Point2) v.point.z = 0.0;
  }
  return v;
}

// Writes the variable into the header; text the header already has for the
// same value is kept as it is.
void write_header(const Definition& d, const SysvarValue& v) {
  std::string name = header_name(d);
  std::optional<dwg::Tags> original = drawing().header_variable(name);
  dwg::Group g;
  if (d.code == 62) g = dwg::Group::integer(62, colour_number(v.text));
  else if (is_integer(d.type)) g = dwg::Group::integer(d.code, v.integer);
  else if (d.type == T::Real) g = dwg::Group::real(d.code, d.flags & DEGREES ? v.real * 180.0 / std::numbers::pi : v.real);
  else if (d.type == T::String) g = dwg::Group::text(d.code, v.text);
  else g = dwg::Group::point(d.code, v.point);
  dwg::Tags tags = dwg::tags_of({g}, original ? &*original : nullptr);
  if (d.type == T::Point2)
    std::erase_if(tags, [&](const dwg::Tag& t) { return t.code == d.code + 20; });
  drawing().set_header_variable(name, std::move(tags));
}

// ---- reading and setting ----------------------------------------------------------

SysvarValue current_value(const Definition& d) {
  switch (d.home) {
    case Home::Computed: return d.compute();
    case Home::Header:
      if (auto v = header_value(d)) return *v;
      return d.compute ? d.compute() : default_value(d);
    case Home::Session: break;
  }
  return session_value(d);
}

SysvarValue worlducs() {
  dwg::Point o = sysvar_point("UCSORG"), x = sysvar_point("UCSXDIR"), y = sysvar_point("UCSYDIR");
  bool world = o == dwg::Point{0, 0, 0} && x == dwg::Point{1, 0, 0} && y == dwg::Point{0, 1, 0};
  return SysvarValue::of_integer(world ? 1 : 0);
}

// The value given, brought to the variable's type; false when it does not fit.
bool coerce(const Definition& d, const SysvarValue& given, SysvarValue& out) {
  out = SysvarValue{};
  out.type = d.type;
  if (is_integer(d.type)) {
    // A 32-bit record for a 16-bit variable is a value beyond its width.
    if (!is_integer(given.type) || (d.type == T::Short && given.type == T::Long)) return false;
    out.integer = given.integer;
  } else if (d.type == T::Real) {
    if (given.type == T::Real) out.real = given.real;
    else if (is_integer(given.type)) out.real = static_cast<double>(given.integer);
    else return false;
  } else if (d.type == T::String) {
    if (given.type != T::String) return false;
    out.text = given.text;
  } else {
    if (!is_point(given.type)) return false;
    out.point = given.point;
    if (given.type == T::Point2 || d.type == T::Point2) out.point.z = 0.0;
  }
  return true;
}

bool in_range(const Definition& d, const SysvarValue& v) {
  if (is_integer(d.type)) {
    double lo = d.lo, hi = d.hi;
    if (lo == 0 && hi == 0) {  // no range of its own: the width of its type
      lo = d.type == T::Short ? SHORT_MIN : -2147483648.0;
      hi = d.type == T::Short ? SHORT_MAX : 2147483647.0;
    }
    return v.integer >= lo && v.integer <= hi;
  }
  if (d.type == T::Real) {
    if (!std::isfinite(v.real)) return false;
    if (d.lo == 0 && d.hi == 0) return true;
    return (d.flags & POSITIVE ? v.real > d.lo : v.real >= d.lo) && v.real <= d.hi;
  }
  if (is_point(d.type)) return std::isfinite(v.point.x) && std::isfinite(v.point.y) && std::isfinite(v.point.z);
  return true;
}

}  // namespace

std::vector<std::string> sysvar_names() {
  std::vector<std::string> names;
  for (const Definition& d : TABLE) names.emplace_back(d.name);
  return names;
}

std::optional<SysvarType> sysvar_type(std::string_view name) {
  const Definition* d = find_definition(name);
  if (!d) return std::nullopt;
  return d->type;
}

std::optional<SysvarValue> get_sysvar(std::string_view name) {
  const Definition* d = find_definition(name);
  if (!d) return std::nullopt;
  return current_value(*d);
}

SysvarSet set_sysvar(std::string_view name, const SysvarValue& value, bool by_host) {
  const Definition* d = find_definition(name);
  if (!d) return SysvarSet::Unknown;
  if ((d->flags & READ_ONLY) && !by_host) return SysvarSet::ReadOnly;
  if (d->home == Home::Computed) return SysvarSet::ReadOnly;
  SysvarValue v;
  if (!coerce(*d, value, v)) return SysvarSet::WrongType;
  if (!in_range(*d, v) || (d->accept && !d->accept(v))) return SysvarSet::OutOfRange;
  if (d->home == Home::Header) write_header(*d, v);
  else session()[d->name] = v;
  return SysvarSet::Done;
}

long sysvar_int(std::string_view name) {
  auto v = get_sysvar(name);
  return v && is_integer(v->type) ? v->integer : 0;
}

double sysvar_real(std::string_view name) {
  auto v = get_sysvar(name);
  if (!v) return 0.0;
  if (v->type == T::Real) return v->real;
  return is_integer(v->type) ? static_cast<double>(v->integer) : 0.0;
}

std::string sysvar_string(std::string_view name) {
  auto v = get_sysvar(name);
  return v && v->type == T::String ? v->text : std::string();
}

dwg::Point sysvar_point(std::string_view name) {
  auto v = get_sysvar(name);
  return v && is_point(v->type) ? v->point : dwg::Point{};
}

bool set_sysvar_int(std::string_view name, long value) {
  std::optional<SysvarType> type = sysvar_type(name);
  if (!type || !is_integer(*type)) return false;
  return set_sysvar(name, SysvarValue::of_integer(value, *type), true) == SysvarSet::Done;
}

bool set_sysvar_real(std::string_view name, double value) {
  return set_sysvar(name, SysvarValue::of_real(value), true) == SysvarSet::Done;
}

bool set_sysvar_string(std::string_view name, std::string_view value) {
  return set_sysvar(name, SysvarValue::of_text(std::string(value)), true) == SysvarSet::Done;
}

bool set_sysvar_point(std::string_view name, dwg::Point value) {
  return set_sysvar(name, SysvarValue::of_point(value), true) == SysvarSet::Done;
}

void reset_session_sysvars() { session().clear(); }

}  // namespace fesk

namespace {

// A record's value as a variable value; false for a type no variable has.
bool value_of_record(const resbuf* rb, fesk::SysvarValue& v) {
  switch (rb->type) {
    case RT_SHORT: v = fesk::SysvarValue::of_integer(rb->value.short_int); return true;
    case RT_LONG: v = fesk::SysvarValue::of_integer(rb->value.long_int, fesk::SysvarType::Long); return true;
    case RT_REAL:
    case RT_ANG:
    case RT_ORINT: v = fesk::SysvarValue::of_real(rb->value.real); return true;
    case RT_STR:
      if (!rb->value.string) return false;
      v = fesk::SysvarValue::of_text(rb->value.string);
      return true;
    case RT_POINT:
      v = fesk::SysvarValue::of_point({rb->value.point[0], rb->value.point[1], 0.0}, fesk::SysvarType::Point2);
      return true;
    case RT_3DPOINT:
      v = fesk::SysvarValue::of_point({rb->value.point[0], rb->value.point[1], rb->value.point[2]});
      return true;
    default: return false;
  }
}

}  // namespace

extern "C" {

OXA_EXPORT int ads_setvar(const char* name, const resbuf* value) {
  fesk::SysvarValue v;
  if (!name || !value || !value_of_record(value, v)) return RTERROR;
  return fesk::set_sysvar(name, v) == fesk::SysvarSet::Done ? RTNORM : RTERROR;
}

// Fills the record in place; a string answer is a new string of the host's
// heap, which the caller releases with acad_free.
OXA_EXPORT int ads_getvar(const char* name, resbuf* result) {
  if (!name || !result) return RTERROR;
  std::optional<fesk::SysvarValue> v = fesk::get_sysvar(name);
  if (!v) return RTERROR;
  switch (v->type) {
    case fesk::SysvarType::Short:
      result->type = RT_SHORT;
      result->value.short_int = static_cast<short>(v->integer);
      break;
    case fesk::SysvarType::Long:
      result->type = RT_LONG;
      result->value.long_int = static_cast<std::int32_t>(v->integer);
      break;
    case fesk::SysvarType::Real:
      result->type = RT_REAL;
      result->value.real = v->real;
      break;
    case fesk::SysvarType::String: {
      char* copy = acad__strdup(v->text.c_str());
      if (!copy) return RTERROR;
      result->type = RT_STR;
      result->value.string = copy;
      break;
    }
    case fesk::SysvarType::Point2:
    case fesk::SysvarType::Point3:
      result->type = v->type == fesk::SysvarType::Point2 ? RT_POINT : RT_3DPOINT;
      result->value.point[0] = v->point.x;
      result->value.point[1] = v->point.y;
      result->value.point[2] = v->point.z;
      break;
  }
  return RTNORM;
}

}  // extern "C"
