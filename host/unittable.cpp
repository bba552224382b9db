// The units CVUNIT converts between: each a kind (powers of length, mass,
// time, temperature and angle), its size in the base units of that kind
// (metre, kilogram, second, kelvin, radian) and, for temperatures, the
// offset of its zero.  A unit's name may be raised to a power ("sq foot",
// "square meter", "cubic inch", "m^3") and two may be divided ("km/h").
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>

#include "host/units.h"

namespace fesk {
namespace {

// Powers of the base quantities: length, mass, time, temperature, angle.
using Kind = std::array<int, 5>;

constexpr Kind LENGTH{1, 0, 0, 0, 0}, AREA{2, 0, 0, 0, 0}, VOLUME{3, 0, 0, 0, 0}, MASS{0, 1, 0, 0, 0},
    TIME{0, 0, 1, 0, 0}, TEMPERATURE{0, 0, 0, 1, 0}, ANGLE{0, 0, 0, 0, 1}, SPEED{1, 0, -1, 0, 0},
    FORCE{1, 1, -2, 0, 0}, PRESSURE{-1, 1, -2, 0, 0}, ENERGY{2, 1, -2, 0, 0}, POWER{2, 1, -3, 0, 0},
    FREQUENCY{0, 0, -1, 0, 0};

struct Unit {
  const char* names;  // "|"-separated: singular, plural, abbreviations
  Kind kind;
  double size;        // in the base units
  double offset = 0;  // temperatures: value + offset is on the base's scale (times size)
};

constexpr double INCH = 0.0254, FOOT = 12 * INCH, YARD = 3 * FOOT, MILE = 5280 * FOOT;
constexpr double POUND = 0.45359237, GALLON = 231 * INCH * INCH * INCH, MINUTE = 60, HOUR = 3600, DAY = 86400;
constexpr double GRAVITY = 9.80665;

const Unit UNITS[] = {
    // lengths
    {"meter|meters|metre|metres|m", LENGTH, 1},
    {"millimeter|millimeters|millimetre|millimetres|mm", LENGTH, 1e-3},
    {"centimeter|centimeters|centimetre|centimetres|cm", LENGTH, 1e-2},
    {"decimeter|decimeters|decimetre|decimetres|dm", LENGTH, 0.1},
    {"kilometer|kilometers|kilometre|kilometres|km", LENGTH, 1e3},
    {"micron|microns|micrometer|micrometers|um", LENGTH, 1e-6},
    {"nanometer|nanometers|nm", LENGTH, 1e-9},
    {"angstrom|angstroms", LENGTH, 1e-10},
    {"inch|inches|in", LENGTH, INCH},
    {"foot|feet|ft", LENGTH, FOOT},
    {"yard|yards|yd", LENGTH, YARD},
    {"mile|miles|mi", LENGTH, MILE},
    {"mil|mils|thou", LENGTH, INCH / 1000},
    {"rod|rods|pole|poles|perch", LENGTH, 5.5 * YARD},
    {"chain|chains", LENGTH, 22 * YARD},
    {"link|links", LENGTH, 22 * YARD / 100},
    {"furlong|furlongs", LENGTH, 220 * YARD},
    {"fathom|fathoms", LENGTH, 6 * FOOT},
    {"nautical mile|nautical miles|nmi", LENGTH, 1852},
    {"astronomical unit|astronomical units|au", LENGTH, 149597870700.0},
    {"light year|light years|light-year|light-years", LENGTH, 9460730472580800.0},
    {"parsec|parsecs", LENGTH, 3.0856775814913673e16},
    // areas
    {"acre|acres", AREA, 4840 * YARD * YARD},
    {"hectare|hectares|ha", AREA, 1e4},
    {"are|ares", AREA, 100},
    {"section|sections", AREA, MILE * MILE},
    // volumes
    {"liter|liters|litre|litres|l", VOLUME, 1e-3},
    {"milliliter|milliliters|millilitre|millilitres|ml", VOLUME, 1e-6},
    {"cc", VOLUME, 1e-6},
    {"gallon|gallons|gal", VOLUME, GALLON},
    {"quart|quarts|qt", VOLUME, GALLON / 4},
    {"pint|pints|pt", VOLUME, GALLON / 8},
    {"cup|cups", VOLUME, GALLON / 16},
    {"fluid ounce|fluid ounces|fl oz", VOLUME, GALLON / 128},
    {"imperial gallon|imperial gallons", VOLUME, 4.54609e-3},
    {"barrel|barrels|bbl", VOLUME, 42 * GALLON},
    {"board foot|board feet", VOLUME, 144 * INCH * INCH * INCH},
    // masses
    {"kilogram|kilograms|kg", MASS, 1},
    {"gram|grams|g", MASS, 1e-3},
    {"milligram|milligrams|mg", MASS, 1e-6},
    {"tonne|tonnes|metric ton|metric tons|t", MASS, 1e3},
    {"pound|pounds|lb|lbs", MASS, POUND},
    {"ounce|ounces|oz", MASS, POUND / 16},
    {"grain|grains|gr", MASS, POUND / 7000},
    {"stone|stones", MASS, 14 * POUND},
    {"ton|tons|short ton|short tons", MASS, 2000 * POUND},
    {"long ton|long tons", MASS, 2240 * POUND},
    {"slug|slugs", MASS, POUND * GRAVITY / FOOT},
    // time
    {"second|seconds|sec|s", TIME, 1},
    {"millisecond|milliseconds|ms", TIME, 1e-3},
    {"minute|minutes|min", TIME, MINUTE},
    {"hour|hours|hr|h", TIME, HOUR},
    {"day|days", TIME, DAY},
    {"week|weeks", TIME, 7 * DAY},
    {"fortnight|fortnights", TIME, 14 * DAY},
    {"year|years|yr", TIME, 365.25 * DAY},
    {"century|centuries", TIME, 36525 * DAY},
    // temperatures: kelvin = (value + offset) * size
    {"kelvin|kelvins|k", TEMPERATURE, 1},
    {"celsius|centigrade|degree celsius|degrees celsius|c", TEMPERATURE, 1, 273.15},
    {"fahrenheit|degree fahrenheit|degrees fahrenheit|f", TEMPERATURE, 5.0 / 9.0, 459.67},
    {"rankine|degree rankine|degrees rankine|r", TEMPERATURE, 5.0 / 9.0},
    // angles
    {"radian|radians|rad", ANGLE, 1},
    {"degree|degrees|deg", ANGLE, std::numbers::pi / 180},
    {"grad|grads|gradian|gradians|gon|gons", ANGLE, std::numbers::pi / 200},
    {"arc minute|arc minutes|arcmin", ANGLE, std::numbers::pi / 180 / 60},
    {"arc second|arc seconds|arcsec", ANGLE, std::numbers::pi / 180 / 3600},
    {"revolution|revolutions|rev|turn|turns|circle|circles", ANGLE, 2 * std::numbers::pi},
    // speeds, forces, pressures, energies, powers, frequencies
    {"knot|knots|kn", SPEED, 1852.0 / HOUR},
    {"mph", SPEED, MILE / HOUR},
    {"kph", SPEED, 1000.0 / HOUR},
    {"newton|newtons|n", FORCE, 1},
    {"pound force|pounds force|lbf", FORCE, POUND * GRAVITY},
    {"kilogram force|kilograms force|kgf", FORCE, GRAVITY},
    {"dyne|dynes", FORCE, 1e-5},
    {"pascal|pascals|pa", PRESSURE, 1},
    {"kilopascal|kilopascals|kpa", PRESSURE, 1e3},
    {"bar|bars", PRESSURE, 1e5},
    {"atmosphere|atmospheres|atm", PRESSURE, 101325},
    {"psi", PRESSURE, POUND * GRAVITY / (INCH * INCH)},
    {"joule|joules|j", ENERGY, 1},
    {"kilojoule|kilojoules|kj", ENERGY, 1e3},
    {"calorie|calories|cal", ENERGY, 4.184},
    {"kilocalorie|kilocalories|kcal", ENERGY, 4184},
    {"btu|btus", ENERGY, 1055.05585262},
    {"kilowatt hour|kilowatt hours|kwh", ENERGY, 3.6e6},
    {"watt|watts|w", POWER, 1},
    {"kilowatt|kilowatts|kw", POWER, 1e3},
    {"horsepower|hp", POWER, 550 * FOOT * POUND * GRAVITY},
    {"hertz|hz", FREQUENCY, 1},
};

// A unit or a compound of units, as the converter uses it.
struct Measure {
  Kind kind{};
  double size = 1;
  double offset = 0;
  bool has_offset = false;
};

std::string normalised(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  }
  return out;
}

bool names_contain(const char* names, std::string_view name) {
  std::string_view all(names);
  std::size_t start = 0;
  while (start <= all.size()) {
    std::size_t bar = all.find('|', start);
    if (bar == std::string_view::npos) bar = all.size();
    if (all.substr(start, bar - start) == name) return true;
    start = bar + 1;
  }
  return false;
}

// A single unit by one of its names.
std::optional<Measure> named_unit(std::string_view name) {
  for (const Unit& u : UNITS)
    if (names_contain(u.names, name)) return Measure{u.kind, u.size, u.offset, u.offset != 0 || u.kind == TEMPERATURE};
  return std::nullopt;
}

std::optional<Measure> raised(std::optional<Measure> m, int power) {
  if (!m || m->has_offset) return std::nullopt;  // a temperature has no square
  Measure r = *m;
  for (int& k : r.kind) k *= power;
  r.size = std::pow(m->size, power);
  return r;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A name, perhaps raised to a power: "sq foot", "square feet", "cubic
// inch", "cu m", "m^2", "foot^3".
std::optional<Measure> powered_unit(std::string_view name) {
  if (auto m = named_unit(name)) return m;
  static const std::pair<const char*, int> PREFIXES[] = {{"square ", 2}, {"sq ", 2}, {"sq. ", 2}, {"sq.", 2},
                                                         {"cubic ", 3},  {"cu ", 3}, {"cu. ", 3}, {"cu.", 3}};
  for (const auto& [prefix, power] : PREFIXES)
    if (starts_with(name, prefix)) return raised(named_unit(name.substr(std::strlen(prefix))), power);
  std::size_t caret = name.find('^');
  if (caret != std::string_view::npos && caret + 2 == name.size() && name[caret + 1] >= '1' && name[caret + 1] <= '3')
    return raised(named_unit(name.substr(0, caret)), name[caret + 1] - '0');
  return std::nullopt;
}

// A unit, or one divided by another ("km/h", "foot/second").
std::optional<Measure> measure_of(std::string_view text) {
  std::string name = normalised(text);
  if (auto m = powered_unit(name)) return m;
  std::size_t slash = name.find('/');
  if (slash == std::string::npos) return std::nullopt;
  auto strip = [](std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
  };
  auto top = powered_unit(strip(std::string_view(name).substr(0, slash)));
  auto bottom = powered_unit(strip(std::string_view(name).substr(slash + 1)));
  if (!top || !bottom || top->has_offset || bottom->has_offset) return std::nullopt;
  Measure r;
  for (std::size_t i = 0; i < r.kind.size(); ++i) r.kind[i] = top->kind[i] - bottom->kind[i];
  r.size = top->size / bottom->size;
  return r;
}

}  // namespace

std::optional<double> convert_units(double value, std::string_view from, std::string_view to) {
  std::optional<Measure> a = measure_of(from), b = measure_of(to);
  if (!a || !b || a->kind != b->kind) return std::nullopt;
  double base = (value + a->offset) * a->size;
  return base / b->size - b->offset;
}

}  // namespace fesk
