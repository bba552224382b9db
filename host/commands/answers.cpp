// Answers to a command's requests.
#include "host/commands/answers.h"

#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "host/commands/context.h"
#include "host/commands/geometry.h"
#include "host/dbchain.h"
#include "host/document.h"
#include "zizezo/ads.h"

namespace fesk::cmd {

// Answers before the check of numbers that must be above zero.
std::optional<Answer> parsed_typed(const Request& r, const std::string& given, std::string& problem);
std::optional<Answer> parsed_item(const Request& r, const Item& item, std::string& problem);

namespace {

std::string trimmed(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The leading capitals (and digits) of a keyword: its shortest form.
std::string abbreviation(const std::string& keyword) {
  std::string a;
  for (char c : keyword) {
    if (std::islower(static_cast<unsigned char>(c))) break;
    a += c;
  }
  return a.empty() ? keyword : a;
}

const char* problem_of(Request::Kind kind) {
  switch (kind) {
    case Request::Point: return "Point or option keyword required.";
    case Request::Distance: return "Requires numeric distance or two points.";
    case Request::Angle: return "Requires valid numeric angle or second point.";
    case Request::Real: return "Requires numeric value.";
    case Request::Integer: return "Requires an integer value.";
    case Request::Entity: return "No object found.";
    default: return "Invalid option keyword.";
  }
}

Answer point_answer(const dwg::Point& p) {
  Answer a;
  a.kind = Answer::Point;
  a.point = p;
  return a;
}

Answer real_answer(double r) {
  Answer a;
  a.kind = Answer::Real;
  a.real = r;
  return a;
}

// The entity picked at a point, NO_RECORD when none is there.
RecordId picked(const dwg::Point& p) {
  ads_name set;
  double at[3] = {p.x, p.y, p.z};
  if (ads_ssget(nullptr, at, nullptr, nullptr, set) != RTNORM) return dwg::NO_RECORD;
  ads_name first;
  RecordId id = ads_ssname(set, 0, first) == RTNORM ? named_record(first) : dwg::NO_RECORD;
  ads_ssfree(set);
  return id;
}

// A point given to a request: a point, or the distance or direction from
// the request's base.
std::optional<Answer> answer_of_point(const Request& r, const dwg::Point& p) {
  switch (r.kind) {
    case Request::Point:
    case Request::Word: return point_answer(p);
    case Request::Distance:
      if (!r.base) return std::nullopt;
      return real_answer(distance(*r.base, p));
    case Request::Angle:
      if (!r.base) return std::nullopt;
      return real_answer(direction(*r.base, p));
    case Request::Entity: {
      RecordId id = picked(p);
      if (id == dwg::NO_RECORD) return std::nullopt;
      Answer a = point_answer(p);
      a.kind = Answer::Entity;
      a.entity = id;
      return a;
    }
    default: return std::nullopt;
  }
}

std::optional<Answer> answer_of_number(const Request& r, double value, bool typed_angle) {
  switch (r.kind) {
    case Request::Distance:
    case Request::Word:
    case Request::Real: return real_answer(value);
    case Request::Angle: return real_answer(typed_angle ? value : value * M_PI / 180);
    case Request::Integer: {
      if (value != std::floor(value) || std::fabs(value) > 32767) return std::nullopt;
      Answer a;
      a.kind = Answer::Integer;
      a.integer = static_cast<long>(value);
      return a;
    }
    default: return std::nullopt;
  }
}

bool all_digits(const std::string& s) {
  std::size_t i = s[0] == '-' || s[0] == '+' ? 1 : 0;
  if (i >= s.size()) return false;
  for (; i < s.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// A number that must be above zero and is not.
bool refused_number(const Request& r, const std::optional<Answer>& a, std::string& problem) {
  if (!r.positive || !a) return false;
  double v = a->kind == Answer::Real ? a->real : a->kind == Answer::Integer ? static_cast<double>(a->integer) : 1;
  if (v > 0) return false;
  problem = "Value must be positive and nonzero.";
  return true;
}

}  // namespace

bool Answer::is(const char* keyword) const { return kind == Keyword && strcasecmp(text.c_str(), keyword) == 0; }

std::string keyword_of(const std::vector<std::string>& keywords, const std::string& given) {
  std::string text = upper(trimmed(given));
  if (!text.empty() && text[0] == '_') text.erase(0, 1);
  if (text.empty()) return "";
  for (const std::string& k : keywords) {
    std::string full = upper(k);
    if (text == full) return k;
  }
  for (const std::string& k : keywords) {
    std::string full = upper(k), shortest = upper(abbreviation(k));
    if (text.size() >= shortest.size() && full.compare(0, text.size(), text) == 0 &&
        text.compare(0, shortest.size(), shortest) == 0)
      return k;
  }
  return "";
}

std::optional<double> parse_number(const std::string& given) {
  std::string text = trimmed(given);
  if (text.empty()) return std::nullopt;
  double value = 0;
  if (ads_distof(text.c_str(), -1, &value) == RTNORM) return value;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  if (!end || *end != 0 || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<double> parse_angle(const std::string& given) {
  std::string text = trimmed(given);
  if (text.empty()) return std::nullopt;
  double value = 0;
  if (ads_angtof(text.c_str(), -1, &value) == RTNORM) return value;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  if (!end || *end != 0 || !std::isfinite(value)) return std::nullopt;
  return value * M_PI / 180;
}

std::optional<dwg::Point> parse_point(const std::string& given) {
  std::string text = trimmed(given);
  if (text.empty()) return std::nullopt;
  bool relative = text[0] == '@';
  if (relative) text.erase(0, 1);
  dwg::Point base = relative ? last_point() : dwg::Point{0, 0, 0};
  if (relative && trimmed(text).empty()) return base;
  std::size_t polar = text.find('<');
  if (polar != std::string::npos) {
    std::optional<double> dist = parse_number(text.substr(0, polar));
    std::optional<double> angle = parse_angle(text.substr(polar + 1));
    if (!dist || !angle) return std::nullopt;
    dwg::Point p{base.x + *dist * std::cos(*angle), base.y + *dist * std::sin(*angle), base.z};
    if (!relative) p.z = real_variable("ELEVATION", 0);
    return p;
  }
  std::vector<double> parts;
  std::size_t from = 0;
  for (;;) {
    std::size_t comma = text.find(',', from);
    std::optional<double> v = parse_number(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (!v) return std::nullopt;
    parts.push_back(*v);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  if (parts.size() != 2 && parts.size() != 3) return std::nullopt;
  dwg::Point p{parts[0], parts[1], parts.size() == 3 ? parts[2] : 0};
  if (relative) return dwg::Point{base.x + p.x, base.y + p.y, base.z + p.z};
  if (parts.size() == 2) p.z = real_variable("ELEVATION", 0);
  return p;
}

std::optional<Answer> typed_answer(const Request& r, const std::string& given, std::string& problem) {
  std::optional<Answer> a = parsed_typed(r, given, problem);
  if (refused_number(r, a, problem)) return std::nullopt;
  return a;
}

std::optional<Answer> parsed_typed(const Request& r, const std::string& given, std::string& problem) {
  std::string text = r.kind == Request::String ? given : trimmed(given);
  problem.clear();
  if (text.empty()) {
    if (r.none_ok || r.kind == Request::String) {
      Answer a;
      if (r.kind == Request::String) a.kind = Answer::Text;
      return a;
    }
    problem = problem_of(r.kind);
    return std::nullopt;
  }
  if (r.kind != Request::String) {
    std::string k = keyword_of(r.keywords, text);
    if (!k.empty()) {
      Answer a;
      a.kind = Answer::Keyword;
      a.text = k;
      return a;
    }
  }
  std::optional<Answer> answer;
  switch (r.kind) {
    case Request::String:
    case Request::Word: {
      if (r.kind == Request::Word && !r.keywords.empty() && !r.any_word) break;
      Answer a;
      a.kind = Answer::Text;
      a.text = text;
      return a;
    }
    case Request::Point:
    case Request::Entity:
      if (std::optional<dwg::Point> p = parse_point(text)) answer = answer_of_point(r, *p);
      break;
    case Request::Distance:
    case Request::Real:
      if (std::optional<double> v = parse_number(text)) answer = answer_of_number(r, *v, false);
      else if (std::optional<dwg::Point> p = parse_point(text)) answer = answer_of_point(r, *p);
      break;
    case Request::Integer:
      if (all_digits(text))
        if (std::optional<double> v = parse_number(text)) answer = answer_of_number(r, *v, false);
      break;
    case Request::Angle:
      if (std::optional<double> v = parse_angle(text)) answer = answer_of_number(r, *v, true);
      else if (std::optional<dwg::Point> p = parse_point(text)) answer = answer_of_point(r, *p);
      break;
    case Request::Objects: break;
  }
  if (!answer) problem = problem_of(r.kind);
  return answer;
}

std::optional<Answer> item_answer(const Request& r, const Item& item, std::string& problem) {
  std::optional<Answer> a = parsed_item(r, item, problem);
  if (refused_number(r, a, problem)) return std::nullopt;
  return a;
}

std::optional<Answer> parsed_item(const Request& r, const Item& item, std::string& problem) {
  problem = problem_of(r.kind);
  switch (item.kind) {
    case Item::Text: return parsed_typed(r, item.text, problem);
    case Item::Point2:
    case Item::Point3: {
      dwg::Point p = item.point;
      if (item.kind == Item::Point2) p.z = real_variable("ELEVATION", 0);
      return answer_of_point(r, p);
    }
    case Item::Real: return answer_of_number(r, item.real, false);
    case Item::Integer: return answer_of_number(r, static_cast<double>(item.integer), false);
    case Item::Entity:
    case Item::EntityPoint: {
      if (r.kind != Request::Entity) return std::nullopt;
      RecordId id = live_record(item.name);
      if (id == dwg::NO_RECORD || !drawing().is_entity(id)) return std::nullopt;
      Answer a;
      a.kind = Answer::Entity;
      a.entity = drawing().main_entity(id);
      a.point = item.point;
      return a;
    }
    case Item::Selection: return std::nullopt;
  }
  return std::nullopt;
}

std::string item_text(const Item& item) {
  switch (item.kind) {
    case Item::Text: return item.text;
    case Item::Point2: return point_text(item.point, false);
    case Item::Point3: return point_text(item.point, true);
    case Item::Real: return number_text(item.real);
    case Item::Integer: return std::to_string(item.integer);
    case Item::Entity:
    case Item::EntityPoint: return "<Entity name: " + std::to_string(item.name[0]) + ">";
    case Item::Selection: return "<Selection set: " + std::to_string(item.name[1]) + ">";
  }
  return "";
}

}  // namespace fesk::cmd
