// Strings: trimming, case conversion and translation.  The "n" forms
// change their argument in place and answer it; the others answer a new
// string and take any string designator.
#include <bitset>
#include <cstdint>

#include "../src/inisym.h"
#include "lstring.h"

namespace {

// ---- trimming -------------------------------------------------------------------------

enum TrimEnds { TRIM_LEFT = 1, TRIM_RIGHT = 2, TRIM_BOTH = 3 };

// The bag is a set of bytes; the two ends never pass each other.
LispObject trim(LispObject bag, LispObject s, int ends) {
  bag = string_designator_arg(bag);
  s = string_designator_arg(s);
  std::bitset<256> set;
  for (std::int32_t i = 0; i < string_length(bag); ++i) set.set(static_cast<unsigned char>(string_chars(bag)[i]));
  const char* chars = string_chars(s);
  auto in_bag = [&](std::int32_t i) { return set.test(static_cast<unsigned char>(chars[i])); };
  std::int32_t start = 0;
  std::int32_t end = string_length(s);
  if (ends & TRIM_LEFT)
    while (start < end && in_bag(start)) ++start;
  if (ends & TRIM_RIGHT)
    while (end > start && in_bag(end - 1)) --end;
  return string_subseq(s, start, end);
}

LispObject lisp_string_trim(LispObject bag, LispObject s) { return trim(bag, s, TRIM_BOTH); }
LispObject lisp_string_left_trim(LispObject bag, LispObject s) { return trim(bag, s, TRIM_LEFT); }
LispObject lisp_string_right_trim(LispObject bag, LispObject s) { return trim(bag, s, TRIM_RIGHT); }

// ---- case conversion ---------------------------------------------------------------------

using Converter = void (*)(char* chars, std::int32_t n);

void downcase(char* chars, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) chars[i] = static_cast<char>(char_downcase(static_cast<unsigned char>(chars[i])));
}

void upcase(char* chars, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) chars[i] = static_cast<char>(char_upcase(static_cast<unsigned char>(chars[i])));
}

// A run of letters and digits starts upper case and goes on lower case.
void capitalize(char* chars, std::int32_t n) {
  bool in_run = false;
  for (std::int32_t i = 0; i < n; ++i) {
    int c = static_cast<unsigned char>(chars[i]);
    if (!char_alnum_p(c)) {
      in_run = false;
      continue;
    }
    chars[i] = static_cast<char>(in_run ? char_downcase(c) : char_upcase(c));
    in_run = true;
  }
}

LispObject converted_copy(LispObject s, Converter convert) {
  s = string_designator_arg(s);
  LispObject r = string_subseq(s, 0, string_length(s));
  convert(string_chars(r), string_length(r));
  return r;
}

LispObject converted_in_place(LispObject s, Converter convert) {
  mutable_string_arg(s);
  convert(string_chars(s), string_length(s));
  return s;
}

LispObject lisp_string_downcase(LispObject s) { return converted_copy(s, downcase); }
LispObject lisp_string_upcase(LispObject s) { return converted_copy(s, upcase); }
LispObject lisp_string_capitalize(LispObject s) { return converted_copy(s, capitalize); }
LispObject lisp_nstring_downcase(LispObject s) { return converted_in_place(s, downcase); }
LispObject lisp_nstring_upcase(LispObject s) { return converted_in_place(s, upcase); }
LispObject lisp_nstring_capitalize(LispObject s) { return converted_in_place(s, capitalize); }

// ---- translation --------------------------------------------------------------------------

// The identity, with from[i] -> to[i] for the positions both strings have;
// a later position overrides an earlier one for the same byte.
struct Translation {
  unsigned char table[256];

  Translation(LispObject from, LispObject to) {
    for (int c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(c);
    std::int32_t n = string_length(from) < string_length(to) ? string_length(from) : string_length(to);
    for (std::int32_t i = 0; i < n; ++i)
      table[static_cast<unsigned char>(string_chars(from)[i])] = static_cast<unsigned char>(string_chars(to)[i]);
  }
  void apply(LispObject s) const {
    char* chars = string_chars(s);
    for (std::int32_t i = 0; i < string_length(s); ++i)
      chars[i] = static_cast<char>(table[static_cast<unsigned char>(chars[i])]);
  }
};

// The table is made before the copy, so nothing is read across the
// allocation; it is also made before an in-place change, so from or to may
// be the target itself.
LispObject lisp_string_translate(LispObject from, LispObject to, LispObject s) {
  Translation t(string_designator_arg(from), string_designator_arg(to));
  s = string_designator_arg(s);
  LispObject r = string_subseq(s, 0, string_length(s));
  t.apply(r);
  return r;
}

LispObject lisp_nstring_translate(LispObject from, LispObject to, LispObject s) {
  Translation t(string_designator_arg(from), string_designator_arg(to));
  mutable_string_arg(s);
  t.apply(s);
  return s;
}

}  // namespace

LISP_SUBR("string-trim", lisp_string_trim);
LISP_SUBR("string-left-trim", lisp_string_left_trim);
LISP_SUBR("string-right-trim", lisp_string_right_trim);
LISP_SUBR("string-downcase", lisp_string_downcase);
LISP_SUBR("nstring-downcase", lisp_nstring_downcase);
LISP_SUBR("string-upcase", lisp_string_upcase);
LISP_SUBR("nstring-upcase", lisp_nstring_upcase);
LISP_SUBR("string-capitalize", lisp_string_capitalize);
LISP_SUBR("nstring-capitalize", lisp_nstring_capitalize);
LISP_SUBR("string-translate", lisp_string_translate);
LISP_SUBR("nstring-translate", lisp_nstring_translate);
