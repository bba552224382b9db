// Answers to a command's requests, through the user-input parser.
#include "host/commands/answers.h"

#include <strings.h>

#include <cmath>

#include "host/commands/context.h"
#include "host/dbchain.h"
#include "host/document.h"
#include "host/inputvars.h"
#include "host/picks.h"
#include "host/userinput.h"

namespace fesk::cmd {
namespace {

dwg::Point to_world(const double* ucs) {
  double w[3];
  ucs_to_world(ucs, w);
  return {w[0], w[1], w[2]};
}

void to_ucs(const dwg::Point& world, double* ucs) {
  double w[3] = {world.x, world.y, world.z};
  world_to_ucs(w, ucs);
}

InputKind input_kind(Request::Kind kind) {
  switch (kind) {
    case Request::Point:
    case Request::Entity: return InputKind::Point;
    case Request::Distance: return InputKind::Distance;
    case Request::Angle: return InputKind::Angle;
    case Request::Real: return InputKind::Real;
    case Request::Integer: return InputKind::Integer;
    case Request::String: return InputKind::String;
    case Request::Word:
    case Request::Objects: break;
  }
  return InputKind::Keyword;
}

std::string keywords_of(const Request& r) {
  std::string all;
  for (const std::string& k : r.keywords) all += (all.empty() ? "" : " ") + k;
  return all;
}

// The parser's request for a command's.
InputRequest input_request(const Request& r) {
  InputRequest q;
  q.kind = input_kind(r.kind);
  q.prompt = r.prompt;
  q.keywords = keywords_of(r);
  q.bits = INPUT_NO_LIMITS;
  if (!r.none_ok) q.bits |= INPUT_NO_NULL;
  if (r.positive) q.bits |= INPUT_NO_ZERO | INPUT_NO_NEGATIVE;
  if (r.kind == Request::Word && (r.any_word || r.keywords.empty())) q.bits |= INPUT_ARBITRARY;
  q.allow_spaces = r.kind == Request::String;
  if (r.base) {
    q.has_base = true;
    to_ucs(*r.base, q.base);
  }
  return q;
}

bool is_keyword_of(const Request& r, const std::string& text) {
  for (const std::string& k : r.keywords)
    if (strcasecmp(k.c_str(), text.c_str()) == 0) return true;
  return false;
}

std::optional<Answer> answer_of(const Request& r, Parsed parsed, const InputAnswer& a) {
  Answer out;
  if (parsed == Parsed::SecondPoint) {
    out.kind = Answer::FirstPoint;
    out.point = to_world(a.point);
    return out;
  }
  if (a.status == RTNONE) return out;
  if (a.status == RTKWORD) {
    out.kind = r.kind == Request::Word && !is_keyword_of(r, a.text) ? Answer::Text : Answer::Keyword;
    out.text = a.text;
    return out;
  }
  switch (r.kind) {
    case Request::Point:
    case Request::Word:
      out.kind = Answer::Point;
      out.point = to_world(a.point);
      break;
    case Request::Entity: {
      out.point = to_world(a.point);
      double w[3] = {out.point.x, out.point.y, out.point.z};
      out.entity = pick_entity(w);
      if (out.entity == dwg::NO_RECORD) return std::nullopt;
      out.kind = Answer::Entity;
      break;
    }
    case Request::Distance:
    case Request::Angle:
    case Request::Real:
      out.kind = Answer::Real;
      out.real = a.real;
      break;
    case Request::Integer:
      out.kind = Answer::Integer;
      out.integer = a.integer;
      break;
    case Request::String:
      out.kind = Answer::Text;
      out.text = a.text;
      break;
    case Request::Objects: return std::nullopt;
  }
  return out;
}

// A Word request (ZOOM's first) takes a point too.
std::optional<Answer> word_value(const Request& r, const std::string& text) {
  if (r.kind != Request::Word || !keyword_of(keywords_of(r).c_str(), text).empty()) return std::nullopt;
  if (std::optional<dwg::Point> p = typed_point(text)) {
    Answer a;
    a.kind = Answer::Point;
    a.point = *p;
    return a;
  }
  return std::nullopt;
}

// An angle typed for a request that keeps its sign (an arc's included
// angle: negative turns clockwise).
std::optional<Answer> signed_angle(const Request& r, const std::string& text) {
  if (r.kind != Request::Angle || !r.signed_angle) return std::nullopt;
  std::size_t b = text.find_first_not_of(" \t");
  bool negative = b != std::string::npos && text[b] == '-';
  double value;
  if (!text_angle(negative ? text.substr(b + 1) : text, value)) return std::nullopt;
  Answer a;
  a.kind = Answer::Real;
  a.real = negative ? -value : value;
  return a;
}

}  // namespace

bool Answer::is(const char* keyword) const { return kind == Keyword && strcasecmp(text.c_str(), keyword) == 0; }

// Keywords given in their global form: "_Close" for "Close" (the commands'
// keywords have no local names of their own).
std::string without_global_mark(const Request& r, const std::string& text) {
  std::size_t b = text.find_first_not_of(" \t");
  if (r.kind == Request::String || r.keywords.empty() || b == std::string::npos || text[b] != '_') return text;
  return text.substr(b + 1);
}

std::optional<Answer> typed_answer(const Request& r, const std::string& given, std::string& problem) {
  problem.clear();
  std::string text = without_global_mark(r, given);
  if (std::optional<Answer> a = signed_angle(r, text)) return a;
  if (std::optional<Answer> a = word_value(r, text)) return a;
  InputAnswer answer;
  Parsed parsed = parse_input(input_request(r), text, answer, problem);
  if (parsed == Parsed::Invalid) {
    if (problem.empty()) problem = r.none_ok ? "Invalid input." : "A value is required.";
    return std::nullopt;
  }
  std::optional<Answer> a = answer_of(r, parsed, answer);
  if (!a) problem = "No object found.";
  return a;
}

std::optional<Answer> item_answer(const Request& r, const Item& item, std::string& problem) {
  problem.clear();
  if (item.kind == Item::Text) return typed_answer(r, item.text, problem);
  if (item.kind == Item::Entity || item.kind == Item::EntityPoint) {
    problem = "An object is no answer here.";
    if (r.kind != Request::Entity) return std::nullopt;
    RecordId id = live_record(item.name);
    if (id == dwg::NO_RECORD || !drawing().is_entity(id)) return std::nullopt;
    Answer a;
    a.kind = Answer::Entity;
    a.entity = drawing().main_entity(id);
    a.point = to_world(&item.point.x);
    return a;
  }
  resbuf value{};
  switch (item.kind) {
    case Item::Point2:
    case Item::Point3:
      value.type = item.kind == Item::Point3 ? RT_3DPOINT : RT_POINT;
      value.value.point[0] = item.point.x;
      value.value.point[1] = item.point.y;
      value.value.point[2] = item.point.z;
      break;
    case Item::Real:
      value.type = RT_REAL;
      value.value.real = item.real;
      break;
    case Item::Integer:
      value.type = RT_LONG;
      value.value.long_int = static_cast<std::int32_t>(item.integer);
      break;
    default: problem = "A selection set is no answer here."; return std::nullopt;
  }
  if (r.kind == Request::Word && (item.kind == Item::Point2 || item.kind == Item::Point3)) {
    Answer a;
    a.kind = Answer::Point;
    a.point = to_world(value.value.point);
    return a;
  }
  if (r.kind == Request::Word && item.kind != Item::Point2 && item.kind != Item::Point3) {
    Answer a;
    a.kind = Answer::Real;
    a.real = item.kind == Item::Real ? item.real : static_cast<double>(item.integer);
    return a;
  }
  if (r.kind == Request::Angle && r.signed_angle && item.kind != Item::Point2 && item.kind != Item::Point3) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", item.kind == Item::Real ? item.real : static_cast<double>(item.integer));
    return typed_answer(r, text, problem);
  }
  InputAnswer answer;
  Parsed parsed = parse_input_value(input_request(r), value, answer, problem);
  if (parsed == Parsed::Invalid) {
    if (problem.empty()) problem = "Invalid input.";
    return std::nullopt;
  }
  std::optional<Answer> a = answer_of(r, parsed, answer);
  if (!a) problem = "No object found.";
  return a;
}

Answer second_point_answer(const Request& r, const dwg::Point& first, const dwg::Point& second) {
  InputRequest q = input_request(r);
  double a[3], b[3];
  to_ucs(first, a);
  to_ucs(second, b);
  InputAnswer measured;
  measure_between(q, a, b, measured);
  Answer out;
  out.kind = Answer::Real;
  out.real = measured.real;
  return out;
}

std::string keyword_of(const char* keywords, const std::string& given) {
  if (!keywords || !*keywords) return "";
  std::string text = !given.empty() && given[0] == '_' ? given.substr(1) : given;
  InputRequest q;
  q.kind = InputKind::Keyword;
  q.keywords = keywords;
  q.bits = INPUT_NO_NULL;
  InputAnswer a;
  std::string message;
  if (parse_input(q, text, a, message) != Parsed::Answer || a.status != RTKWORD) return "";
  return a.text;
}

std::optional<dwg::Point> typed_point(const std::string& text) {
  InputRequest q;
  q.kind = InputKind::Point;
  q.bits = INPUT_NO_NULL | INPUT_NO_LIMITS;
  InputAnswer a;
  std::string message;
  if (parse_input(q, text, a, message) != Parsed::Answer || a.status != RTNORM) return std::nullopt;
  return to_world(a.point);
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
