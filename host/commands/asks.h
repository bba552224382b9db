// Short ways for commands to build their questions.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "host/commands/engine.h"

namespace fesk::cmd {

// Keywords are given as one string, separated by blanks ("Close Undo").
inline std::vector<std::string> keyword_list(const char* words) {
  std::vector<std::string> out;
  std::string w;
  for (const char* c = words; c && *c; ++c) {
    if (*c == ' ') {
      if (!w.empty()) out.push_back(w);
      w.clear();
    } else {
      w += *c;
    }
  }
  if (!w.empty()) out.push_back(w);
  return out;
}

inline Request point_request(std::string prompt, const char* keywords = "", bool none_ok = false) {
  Request r;
  r.kind = Request::Point;
  r.prompt = std::move(prompt);
  r.keywords = keyword_list(keywords);
  r.none_ok = none_ok;
  return r;
}

inline Request number_request(Request::Kind kind, std::string prompt, std::optional<dwg::Point> base = std::nullopt,
                              const char* keywords = "", bool none_ok = false) {
  Request r;
  r.kind = kind;
  r.prompt = std::move(prompt);
  r.base = base;
  r.keywords = keyword_list(keywords);
  r.none_ok = none_ok;
  return r;
}

inline Request word_request(std::string prompt, const char* keywords, bool none_ok, bool any_word = false) {
  Request r;
  r.kind = Request::Word;
  r.prompt = std::move(prompt);
  r.keywords = keyword_list(keywords);
  r.none_ok = none_ok;
  r.any_word = any_word;
  return r;
}

inline Request text_request(std::string prompt) {
  Request r;
  r.kind = Request::String;
  r.prompt = std::move(prompt);
  return r;
}

inline Request objects_request() {
  Request r;
  r.kind = Request::Objects;
  r.prompt = "Select objects: ";
  return r;
}

inline Request entity_request(std::string prompt, const char* keywords, bool none_ok) {
  Request r;
  r.kind = Request::Entity;
  r.prompt = std::move(prompt);
  r.keywords = keyword_list(keywords);
  r.none_ok = none_ok;
  return r;
}

inline Request signed_angle_request(std::string prompt, dwg::Point base) {
  Request r = number_request(Request::Angle, std::move(prompt), base);
  r.signed_angle = true;
  return r;
}

inline Request positive(Request r) {
  r.positive = true;
  return r;
}

}  // namespace fesk::cmd
