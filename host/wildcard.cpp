// Wildcard patterns.
#include "host/wildcard.h"

namespace fesk {
namespace {

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
unsigned char upper(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

struct Matcher {
  std::string_view text;
  std::string_view pattern;  // one alternative, its "~" taken off
  bool fold;

  unsigned char fold_char(char c) const {
    unsigned char u = static_cast<unsigned char>(c);
    return fold ? upper(u) : u;
  }

  // The set whose text starts at p, after its "[": whether c is in it;
  // p moves past the closing "]" (or to the end for a set left open).
  bool in_set(std::size_t& p, unsigned char c) const {
    bool negated = p < pattern.size() && pattern[p] == '~';
    if (negated) ++p;
    bool found = false;
    bool first = true;
    unsigned char x = fold_char(static_cast<char>(c));
    while (p < pattern.size() && (first || pattern[p] != ']')) {
      unsigned char lo = fold_char(pattern[p]), hi = lo;
      if (p + 2 < pattern.size() && pattern[p + 1] == '-' && pattern[p + 2] != ']') {
        hi = fold_char(pattern[p + 2]);
        p += 3;
      } else {
        ++p;
      }
      if (lo <= x && x <= hi) found = true;
      first = false;
    }
    if (p < pattern.size()) ++p;  // the "]"
    return found != negated;
  }

  // Whether text from t matches the pattern from p.  Every token but "*"
  // takes exactly one character, so a failure goes back to the last "*",
  // which takes one character more.
  bool match(std::size_t t, std::size_t p) const {
    std::size_t star_p = std::string_view::npos, star_t = 0;
    for (;;) {
      if (p < pattern.size() && pattern[p] == '*') {
        star_p = ++p;
        star_t = t;
        continue;
      }
      if (p >= pattern.size() && t == text.size()) return true;
      std::size_t next = p;
      if (p < pattern.size() && t < text.size() && takes(next, static_cast<unsigned char>(text[t]))) {
        p = next;
        ++t;
        continue;
      }
      // An escape at the very end of the pattern stands for nothing.
      if (p + 1 == pattern.size() && pattern[p] == '`' && t == text.size()) return true;
      if (star_p == std::string_view::npos || star_t >= text.size()) return false;
      p = star_p;
      t = ++star_t;
    }
  }

  // Whether the token at p takes the character c; p moves past the token.
  bool takes(std::size_t& p, unsigned char c) const {
    char token = pattern[p++];
    switch (token) {
      case '?': return true;
      case '#': return is_digit(c);
      case '@': return is_letter(c);
      case '.': return !is_letter(c) && !is_digit(c);
      case '[': return in_set(p, c);
      case '`':
        if (p >= pattern.size()) return false;
        token = pattern[p++];
        break;
      default: break;
    }
    return fold_char(token) == fold_char(static_cast<char>(c));
  }
};

// The end of the alternative starting at p: the next "," that is neither
// escaped nor inside a set.
std::size_t alternative_end(std::string_view pattern, std::size_t p) {
  while (p < pattern.size()) {
    char c = pattern[p];
    if (c == ',') return p;
    if (c == '`') {
      p += 2;
    } else if (c == '[') {
      ++p;
      if (p < pattern.size() && pattern[p] == '~') ++p;
      if (p < pattern.size()) ++p;  // a "]" first is a member
      while (p < pattern.size() && pattern[p] != ']') ++p;
      if (p < pattern.size()) ++p;
    } else {
      ++p;
    }
  }
  return pattern.size();
}

}  // namespace

bool wildcard_match(std::string_view text, std::string_view pattern, bool fold_case) {
  std::size_t p = 0;
  for (;;) {
    std::size_t end = alternative_end(pattern, p);
    std::string_view alt = pattern.substr(p, end - p);
    bool negate = !alt.empty() && alt[0] == '~';
    if (negate) alt.remove_prefix(1);
    if (Matcher{text, alt, fold_case}.match(0, 0) != negate) return true;
    if (end >= pattern.size()) return false;
    p = end + 1;
  }
}

}  // namespace fesk
