// Parsing the user's answers: numbers, points, distances, angles and
// keywords, with INITGET's checks and the messages of an invalid answer.
#include <strings.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/inputvars.h"
#include "host/sysvars.h"
#include "host/userinput.h"

namespace fesk {
namespace {

constexpr const char* NOT_INTEGER = "Requires an integer value.";
constexpr const char* NOT_NUMBER = "Requires numeric value.";
constexpr const char* NOT_DISTANCE = "Requires numeric distance or two points.";
constexpr const char* NOT_ANGLE = "Requires valid numeric angle or second point.";
constexpr const char* NOT_POINT = "Point or option keyword required.";
constexpr const char* NOT_KEYWORD = "Invalid option keyword.";
constexpr const char* AMBIGUOUS = "Ambiguous response, please clarify.";
constexpr const char* ZERO = "Value must be nonzero.";
constexpr const char* NEGATIVE = "Value must not be negative.";
constexpr const char* NOT_POSITIVE = "Value must be positive and nonzero.";
constexpr const char* OUTSIDE_LIMITS = "**Outside limits";

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

std::string trimmed(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  std::size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// A number as a whole text: no trailing characters, no infinities or NaNs,
// no hexadecimal.
bool plain_number(const std::string& text, double& value) {
  std::string t = trimmed(text);
  if (t.empty() || t.find_first_of("xXnNiI") != std::string::npos) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtod(t.c_str(), &end);
  return end == t.c_str() + t.size() && errno != ERANGE && std::isfinite(value);
}

bool whole_number(const std::string& text, int& value) {
  std::string t = trimmed(text);
  if (t.empty()) return false;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (!(t[i] >= '0' && t[i] <= '9') && !(i == 0 && (t[i] == '-' || t[i] == '+'))) return false;
  errno = 0;
  long long v = std::strtoll(t.c_str(), nullptr, 10);
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX || t == "-" || t == "+") return false;
  value = static_cast<int>(v);
  return true;
}

double normal_angle(double a) {
  a = std::fmod(a, 2 * M_PI);
  if (a < 0) a += 2 * M_PI;
  if (a >= 2 * M_PI) a = 0;
  return a;
}

// An angle typed, in the user's measure (from ANGBASE, in ANGDIR's
// direction), as the counterclockwise angle from the X axis.
bool typed_direction(const std::string& text, double& direction) {
  double a;
  if (!text_angle(trimmed(text), a)) return false;
  double sense = sysvar_int("ANGDIR") == 1 ? -1.0 : 1.0;
  direction = sysvar_real("ANGBASE") + sense * a;
  return true;
}

// ---- points ----------------------------------------------------------------

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

bool typed_point(const std::string& input, double* point) {
  std::string text = trimmed(input);
  if (text.empty()) return false;
  double origin[3] = {0, 0, 0};
  bool relative = text[0] == '@';
  if (relative) {
    last_point(origin);
    text = trimmed(text.substr(1));
    if (text.empty()) {  // "@" alone: the last point itself
      for (int i = 0; i < 3; ++i) point[i] = origin[i];
      return true;
    }
  }
  if (std::vector<std::string> polar = split(text, '<'); polar.size() == 2) {
    double distance, direction;
    if (!text_distance(trimmed(polar[0]), distance) || !typed_direction(polar[1], direction)) return false;
    point[0] = origin[0] + distance * std::cos(direction);
    point[1] = origin[1] + distance * std::sin(direction);
    point[2] = origin[2];
    return true;
  }
  std::vector<std::string> parts = split(text, ',');
  if (parts.size() != 2 && parts.size() != 3) return false;
  double c[3] = {0, 0, relative ? 0.0 : sysvar_real("ELEVATION")};
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (!text_distance(trimmed(parts[i]), c[i])) return false;
  for (int i = 0; i < 3; ++i) point[i] = origin[i] + c[i];
  return true;
}

bool within_limits(const double* ucs_point) {
  if (sysvar_int("LIMCHECK") != 1) return true;
  dwg::Point low = sysvar_point("LIMMIN"), high = sysvar_point("LIMMAX");
  double p[3];
  ucs_to_world(ucs_point, p);
  return p[0] >= low.x && p[0] <= high.x && p[1] >= low.y && p[1] <= high.y;
}

// ---- keywords --------------------------------------------------------------

struct Keyword {
  std::string name;          // as written, capitals marking the abbreviation
  std::string abbreviation;  // after a comma, "" when the capitals say it
};

std::vector<Keyword> keyword_list(const std::vector<std::string>& words) {
  std::vector<Keyword> out;
  for (const std::string& w : words) {
    std::size_t comma = w.find(',');
    if (comma == std::string::npos) out.push_back({w, ""});
    else out.push_back({w.substr(0, comma), w.substr(comma + 1)});
  }
  return out;
}

struct KeywordSet {
  std::vector<Keyword> local, global;
};

// "Yes No _Y N": the words before the first one starting with "_" are
// the local names, those from it on (its "_" dropped) the global ones.
KeywordSet keyword_set(const std::string& keywords) {
  std::vector<std::string> words, local, global;
  std::string word;
  for (char c : keywords + " ") {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  bool globals = false;
  for (const std::string& w : words) {
    if (!globals && w[0] == '_') {
      globals = true;
      if (w.size() > 1) global.push_back(w.substr(1));
      continue;
    }
    (globals ? global : local).push_back(w);
  }
  return {keyword_list(local), keyword_list(global)};
}

bool same_letters(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

bool is_prefix(const std::string& typed, const std::string& word) {
  return typed.size() <= word.size() && strncasecmp(typed.c_str(), word.c_str(), typed.size()) == 0;
}

// Whether typed names the keyword: the whole name, the abbreviation, or a
// prefix of the name that holds every capital letter of it.  A name in
// one case throughout has no abbreviation but itself.
bool names_keyword(const std::string& typed, const Keyword& k) {
  if (typed.empty()) return false;
  if (same_letters(typed, k.name)) return true;
  if (!k.abbreviation.empty())
    return (is_prefix(typed, k.name) && typed.size() >= k.abbreviation.size()) || same_letters(typed, k.abbreviation);
  std::string capitals;
  std::size_t covered = 0;
  bool has_lower = false;
  for (std::size_t i = 0; i < k.name.size(); ++i) {
    if (is_upper(k.name[i])) {
      capitals += k.name[i];
      covered = i + 1;
    }
    has_lower = has_lower || is_lower(k.name[i]);
  }
  if (capitals.empty() || !has_lower) return false;
  return same_letters(typed, capitals) || (is_prefix(typed, k.name) && typed.size() >= covered);
}

enum class KeywordMatch { Found, None, Ambiguous };

// The keyword typed names, among words; an exact name wins over prefixes.
KeywordMatch find_keyword(const std::string& typed, const std::vector<Keyword>& words, std::size_t& index) {
  std::size_t found = 0, at = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (same_letters(typed, words[i].name)) {
      index = i;
      return KeywordMatch::Found;
    }
    if (names_keyword(typed, words[i])) {
      ++found;
      at = i;
    }
  }
  if (found == 0) return KeywordMatch::None;
  if (found > 1) return KeywordMatch::Ambiguous;
  index = at;
  return KeywordMatch::Found;
}

// The global name of the keyword typed: a local name, or a global one
// after "_" (keywords without global names are their own).
KeywordMatch match_keyword(const std::string& keywords, const std::string& input, std::string& global) {
  KeywordSet set = keyword_set(keywords);
  std::string typed = trimmed(input);
  std::size_t i = 0;
  if (!typed.empty() && typed[0] == '_') {
    const std::vector<Keyword>& globals = set.global.empty() ? set.local : set.global;
    KeywordMatch m = find_keyword(typed.substr(1), globals, i);
    if (m == KeywordMatch::Found) global = globals[i].name;
    return m;
  }
  KeywordMatch m = find_keyword(typed, set.local, i);
  if (m == KeywordMatch::Found) global = i < set.global.size() ? set.global[i].name : set.local[i].name;
  return m;
}

// ---- the kinds ---------------------------------------------------------------

bool is_numeric(InputKind kind) {
  return kind == InputKind::Integer || kind == InputKind::Real || kind == InputKind::Distance;
}

// INITGET's zero and negative checks of a number answered.
bool number_allowed(const InputRequest& request, double value, std::string& message) {
  bool both = (request.bits & INPUT_NO_ZERO) && (request.bits & INPUT_NO_NEGATIVE);
  if (both && value <= 0) {
    message = NOT_POSITIVE;
    return false;
  }
  if ((request.bits & INPUT_NO_ZERO) && value == 0) {
    message = ZERO;
    return false;
  }
  if ((request.bits & INPUT_NO_NEGATIVE) && value < 0) {
    message = NEGATIVE;
    return false;
  }
  return true;
}

const char* invalid_message(InputKind kind) {
  switch (kind) {
    case InputKind::Point: case InputKind::Corner: return NOT_POINT;
    case InputKind::Distance: return NOT_DISTANCE;
    case InputKind::Angle: case InputKind::Orientation: return NOT_ANGLE;
    case InputKind::Integer: return NOT_INTEGER;
    case InputKind::Real: return NOT_NUMBER;
    case InputKind::String: case InputKind::Keyword: break;
  }
  return NOT_KEYWORD;
}

// The kind's own value in text; Invalid with an empty message when the
// text is no value of the kind at all (a keyword may still be).
Parsed parse_value(const InputRequest& request, const std::string& text, InputAnswer& answer, std::string& message) {
  answer.status = RTNORM;
  double point[3];
  switch (request.kind) {
    case InputKind::Point:
    case InputKind::Corner:
      if (!typed_point(text, answer.point)) return Parsed::Invalid;
      if (!(request.bits & INPUT_NO_LIMITS) && !within_limits(answer.point)) {
        message = OUTSIDE_LIMITS;
        return Parsed::Invalid;
      }
      return Parsed::Answer;
    case InputKind::Integer:
      if (!whole_number(text, answer.integer)) return Parsed::Invalid;
      return number_allowed(request, answer.integer, message) ? Parsed::Answer : Parsed::Invalid;
    case InputKind::Real:
      if (!plain_number(text, answer.real)) return Parsed::Invalid;
      return number_allowed(request, answer.real, message) ? Parsed::Answer : Parsed::Invalid;
    case InputKind::Distance:
    case InputKind::Angle:
    case InputKind::Orientation: {
      bool distance = request.kind == InputKind::Distance;
      double value;
      if (distance ? text_distance(trimmed(text), value) : text_angle(trimmed(text), value)) {
        if (distance) {
          answer.real = value;
          return number_allowed(request, value, message) ? Parsed::Answer : Parsed::Invalid;
        }
        double sense = sysvar_int("ANGDIR") == 1 ? -1.0 : 1.0;
        double base = request.kind == InputKind::Orientation ? sysvar_real("ANGBASE") : 0.0;
        answer.real = normal_angle(base + sense * value);
        return Parsed::Answer;
      }
      if (!typed_point(text, point)) return Parsed::Invalid;
      if (!request.has_base) {
        for (int i = 0; i < 3; ++i) answer.point[i] = point[i];
        return Parsed::SecondPoint;
      }
      measure_between(request, request.base, point, answer);
      if (distance && !number_allowed(request, answer.real, message)) return Parsed::Invalid;
      return Parsed::Answer;
    }
    case InputKind::String:
      answer.text = text;
      return Parsed::Answer;
    case InputKind::Keyword: return Parsed::Invalid;
  }
  return Parsed::Invalid;
}

}  // namespace

std::string default_prompt(InputKind kind) {
  switch (kind) {
    case InputKind::Point: return "Specify a point: ";
    case InputKind::Corner: return "Specify opposite corner: ";
    case InputKind::Distance: return "Specify distance: ";
    case InputKind::Angle: case InputKind::Orientation: return "Specify angle: ";
    case InputKind::Integer: return "Enter an integer: ";
    case InputKind::Real: return "Enter a number: ";
    case InputKind::String: return "Enter text: ";
    case InputKind::Keyword: return "Enter an option: ";
  }
  return "";
}

Parsed parse_input(const InputRequest& request, const std::string& text, InputAnswer& answer, std::string& message) {
  answer = InputAnswer{};
  message.clear();
  if (request.kind == InputKind::String) {
    answer.status = RTNORM;
    answer.text = text;
    return Parsed::Answer;
  }
  if (trimmed(text).empty()) {
    if (request.bits & INPUT_NO_NULL) return Parsed::Invalid;
    answer.status = RTNONE;
    return Parsed::Answer;
  }
  Parsed value = parse_value(request, text, answer, message);
  if (value != Parsed::Invalid || !message.empty()) return value;
  answer = InputAnswer{};
  std::string global;
  switch (match_keyword(request.keywords, text, global)) {
    case KeywordMatch::Found:
      answer.status = RTKWORD;
      answer.text = global;
      return Parsed::Answer;
    case KeywordMatch::Ambiguous:
      if (request.bits & INPUT_ARBITRARY) break;
      message = AMBIGUOUS;
      return Parsed::Invalid;
    case KeywordMatch::None: break;
  }
  if (request.bits & INPUT_ARBITRARY) {
    answer.status = RTKWORD;
    answer.text = text;
    return Parsed::Answer;
  }
  message = invalid_message(request.kind);
  return Parsed::Invalid;
}

Parsed parse_input_value(const InputRequest& request, const resbuf& value, InputAnswer& answer, std::string& message) {
  answer = InputAnswer{};
  message.clear();
  bool point = value.type == RT_POINT || value.type == RT_3DPOINT;
  if (value.type == RT_STR) return parse_input(request, value.value.string ? value.value.string : "", answer, message);
  if (point) {
    double p[3] = {value.value.point[0], value.value.point[1], value.type == RT_3DPOINT ? value.value.point[2] : 0.0};
    bool takes_point = request.kind == InputKind::Point || request.kind == InputKind::Corner ||
                       request.kind == InputKind::Distance || request.kind == InputKind::Angle ||
                       request.kind == InputKind::Orientation;
    if (!takes_point) {
      message = invalid_message(request.kind);
      return Parsed::Invalid;
    }
    answer.status = RTNORM;
    for (int i = 0; i < 3; ++i) answer.point[i] = p[i];
    if (request.kind == InputKind::Point || request.kind == InputKind::Corner) return Parsed::Answer;
    if (!request.has_base) return Parsed::SecondPoint;
    measure_between(request, request.base, p, answer);
    return Parsed::Answer;
  }
  // A number sent is read as if typed, in the current units.
  double number;
  switch (value.type) {
    case RT_REAL: case RT_ANG: case RT_ORINT: number = value.value.real; break;
    case RT_SHORT: number = value.value.short_int; break;
    case RT_LONG: number = value.value.long_int; break;
    default:
      message = invalid_message(request.kind);
      return Parsed::Invalid;
  }
  if (!is_numeric(request.kind) && request.kind != InputKind::Angle && request.kind != InputKind::Orientation) {
    message = invalid_message(request.kind);
    return Parsed::Invalid;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", number);
  return parse_input(request, text, answer, message);
}

void measure_between(const InputRequest& request, const double* first, const double* second, InputAnswer& answer) {
  answer.status = RTNORM;
  double dx = second[0] - first[0], dy = second[1] - first[1], dz = second[2] - first[2];
  if (request.kind == InputKind::Distance) {
    answer.real = request.bits & INPUT_FLAT_DISTANCE ? std::hypot(dx, dy) : std::sqrt(dx * dx + dy * dy + dz * dz);
    return;
  }
  double direction = std::atan2(dy, dx);
  if (request.kind == InputKind::Angle) direction -= sysvar_real("ANGBASE");
  answer.real = normal_angle(direction);
}

bool distance_allowed(const InputRequest& request, double distance, std::string& message) {
  return number_allowed(request, distance, message);
}

void accept_answer(const InputRequest& request, const InputAnswer& answer) {
  if (answer.status == RTNORM && (request.kind == InputKind::Point || request.kind == InputKind::Corner))
    set_last_point(answer.point);
}

}  // namespace fesk
