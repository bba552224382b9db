// Strings: comparison, counting, character and substring search, and the
// mismatch index.  Bytes compare as unsigned; the case-insensitive forms
// compare through upper case.
#include <cstdint>
#include <cstring>

#include "../src/err.h"
#include "../src/inisym.h"
#include "lstring.h"

namespace {

// The cast keeps bytes above 127 positive where char is signed; otherwise they would order before
// the ASCII characters and never equal a code masked to 0..255.
inline int byte_at(LispObject s, std::int32_t i) { return static_cast<unsigned char>(string_chars(s)[i]); }
// Folding upward also decides order against the punctuation between the two letter ranges: "a"
// folds to 65 and sorts before "_" (95), though unfolded it is 97 and sorts after.
inline int folded(int c, bool fold) { return fold ? char_upcase(c) : c; }

// The first index at or after the starts where a and b differ, counted
// from the starts, over at most n bytes; n when none differs.
std::int32_t common_prefix(LispObject a, std::int32_t sa, LispObject b, std::int32_t sb, std::int32_t n,
                           bool fold) {
  // There is no bounds check here: n must not exceed the bytes left after either start.
  std::int32_t i = 0;
  while (i < n && folded(byte_at(a, sa + i), fold) == folded(byte_at(b, sb + i), fold)) ++i;
  return i;
}

// ---- comparison ---------------------------------------------------------------------

// Every argument is checked before the first comparison.
LispObject compare_chain(int argc, LispObject* argv, bool (*holds)(int), bool fold) {
  check_argc(argc, 2, -1);
  // The results are dropped on purpose. The pass makes a wrong type in a late argument an error
  // even when the first pair already fails, and it names nameless symbols so that the designator
  // calls below have nothing to allocate.
  for (int i = 0; i < argc; ++i) string_designator_arg(argv[i]);
  for (int i = 0; i + 1 < argc; ++i) {
    int order = string_compare(string_designator_arg(argv[i]), string_designator_arg(argv[i + 1]), fold);
    // Only neighbours are compared, which suffices because both equality and less-than are
    // transitive. "a", "c", "b" under less-than passes the first pair and answers nil at the
    // second.
    if (!holds(order)) return NIL;
  }
  return T;
}

bool equal_order(int order) { return order == 0; }
bool less_order(int order) { return order < 0; }

LispObject lisp_string_eq(int argc, LispObject* argv) { return compare_chain(argc, argv, equal_order, false); }
LispObject lisp_string_lt(int argc, LispObject* argv) { return compare_chain(argc, argv, less_order, false); }
LispObject lisp_string_equal(int argc, LispObject* argv) { return compare_chain(argc, argv, equal_order, true); }
LispObject lisp_string_lessp(int argc, LispObject* argv) { return compare_chain(argc, argv, less_order, true); }

// ---- search -------------------------------------------------------------------------

// (code s [start]); the code's type text has no colon here.
LispObject lisp_string_count(int argc, LispObject* argv) {
  check_argc(argc, 2, 3);
  if (!fixnump(argv[0])) bad_type("fixnump", argv[0]);
  int c = fixnum_value(argv[0]) & 0xff;
  LispObject s = string_designator_arg(argv[1]);
  std::int32_t n = 0;
  // A start equal to the length is allowed and counts nothing.
  for (std::int32_t i = string_start_arg(argc, argv, 2, s); i < string_length(s); ++i)
    if (byte_at(s, i) == c) ++n;
  return make_fixnum(n);
}

// (code s [start [from-end]]).
LispObject lisp_string_position(int argc, LispObject* argv) {
  check_argc(argc, 2, 4);
  int c = fixnum_arg(argv[0]) & 0xff;
  LispObject s = string_designator_arg(argv[1]);
  std::int32_t start = string_start_arg(argc, argv, 2, s);
  std::int32_t length = string_length(s);
  if (optional_absent(argc, argv, 3)) {
    for (std::int32_t i = start; i < length; ++i)
      if (byte_at(s, i) == c) return make_fixnum(i);
  } else {
    // The start stays the lower bound when searching from the end; it is not where the scan
    // begins. For code 98 in "abcab" with start 1, the forward search answers 1 and this one
    // answers 4.
    for (std::int32_t i = length - 1; i >= start; --i)
      if (byte_at(s, i) == c) return make_fixnum(i);
  }
  return NIL;
}

// (pattern s [start]).
LispObject lisp_string_search(int argc, LispObject* argv) {
  check_argc(argc, 2, 3);
  LispObject pattern = string_designator_arg(argv[0]);
  LispObject s = string_designator_arg(argv[1]);
  std::int32_t i = string_search(pattern, s, string_start_arg(argc, argv, 2, s));
  return i < 0 ? NIL : make_fixnum(i);
}

// (s1 s2 [start1 [start2 [ignore-case]]]).
LispObject lisp_string_mismatch(int argc, LispObject* argv) {
  check_argc(argc, 2, 5);
  LispObject a = string_designator_arg(argv[0]);
  LispObject b = string_designator_arg(argv[1]);
  std::int32_t sa = string_start_arg(argc, argv, 2, a);
  std::int32_t sb = string_start_arg(argc, argv, 3, b);
  std::int32_t ra = string_length(a) - sa;
  std::int32_t rb = string_length(b) - sb;
  // The answer is an index into the first string, and it is a number even when nothing differs.
  // "xabc" from 1 against "abd" from 0 shares two bytes, so the result is 3; two equal strings
  // compared from 0 give their length.
  return make_fixnum(sa + common_prefix(a, sa, b, sb, ra < rb ? ra : rb, !optional_absent(argc, argv, 4)));
}

}  // namespace

int string_compare(LispObject a, LispObject b, bool fold) {
  std::int32_t na = string_length(a);
  std::int32_t nb = string_length(b);
  std::int32_t n = na < nb ? na : nb;
  std::int32_t i = common_prefix(a, 0, b, 0, n, fold);
  // A differing byte decides before length does, so "b" orders after "abc". Only when the shorter
  // string is used up do the lengths decide. Callers should rely on the sign alone, since the size
  // of the result varies.
  if (i < n) return folded(byte_at(a, i), fold) - folded(byte_at(b, i), fold);
  return na < nb ? -1 : na > nb ? 1 : 0;
}

std::int32_t string_search(LispObject pattern, LispObject s, std::int32_t start) {
  std::int32_t m = string_length(pattern);
  // This is the last index where the whole pattern still fits, which keeps memcmp inside s. A
  // pattern longer than s makes it negative and the loop never runs. An empty pattern matches at
  // once at start, even when start is the length.
  std::int32_t last = string_length(s) - m;
  for (std::int32_t i = start; i <= last; ++i)
    if (std::memcmp(string_chars(s) + i, string_chars(pattern), static_cast<std::size_t>(m)) == 0) return i;
  return -1;
}

LISP_SUBR("string=", lisp_string_eq);
LISP_SUBR("string<", lisp_string_lt);
LISP_SUBR("string-equal", lisp_string_equal);
LISP_SUBR("string-lessp", lisp_string_lessp);
LISP_SUBR("string-count", lisp_string_count);
LISP_SUBR("string-position", lisp_string_position);
LISP_SUBR("string-search", lisp_string_search);
LISP_SUBR("string-mismatch", lisp_string_mismatch);
