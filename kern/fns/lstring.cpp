// Strings: designators and argument checks, construction and access,
// concatenation and subsequences.
#include "lstring.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "../src/gcprotect.h"
#include "../src/err.h"
#include "../src/inisym.h"
#include "../src/symbol.h"
#include "lcons.h"
#include "llist.h"

// ---- argument checks ------------------------------------------------------

LispObject string_designator_arg(LispObject o) {
  // The result is the argument itself, not a copy, so a change made through it would show in the
  // caller's string.
  if (stringp(o)) return o;
  if (!symbolp(o)) bad_type("(or stringp symbolp):", o);
  symbol_name_chars(o);  // names a nameless symbol
  return symbol_name(o);
}

// The type is checked before the static test, so a symbol is refused here even though the reading
// functions accept one.
LispObject mutable_string_arg(LispObject o) {
  if (!stringp(o)) bad_type("stringp", o);
  check_string_mutable(o);
  return o;
}

// The limit itself is accepted. Passing the length allows the position just past the last
// character; passing length - 1 demands an existing character, and for an empty string that limit
// is -1, which refuses every index.
std::int32_t string_index_arg(LispObject o, std::int32_t limit) {
  std::int32_t i = count_arg(o);
  if (i > limit) bad_value("string position out of range", o);
  return i;
}

std::int32_t string_start_arg(int argc, const LispObject* argv, int i, LispObject s) {
  return optional_absent(argc, argv, i) ? 0 : string_index_arg(argv[i], string_length(s));
}

// ---- operations -------------------------------------------------------------

std::int32_t string_length_of_total(std::int64_t total) {
  // The sum must arrive in 64 bits: two pieces of 1500000000 bytes total 3000000000, which is cut
  // to 2147483647 here but would turn negative in a plain narrowing.
  constexpr std::int64_t most = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(total < most ? total : most);
}

LispObject string_concat(int argc, const LispObject* argv) {
  std::int64_t total = 0;
  // This pass also names every nameless symbol, so all allocation by designators is over before s
  // exists. The copying loop relies on that, because s is not protected.
  for (int i = 0; i < argc; ++i) total += string_length(string_designator_arg(argv[i]));
  LispObject s = make_dynamic_string(string_length_of_total(total));
  std::int32_t at = 0;
  for (int i = 0; i < argc; ++i) {
    LispObject part = string_designator_arg(argv[i]);  // named already: no allocation
    std::int32_t n = string_length(part);
    // The offset advances by each piece's length: "ab", "" and "cd" are copied to offsets 0, 2 and
    // 2.
    std::memcpy(string_chars(s) + at, string_chars(part), static_cast<std::size_t>(n));
    at += n;
  }
  return s;
}

LispObject string_subseq(LispObject s, std::int32_t start, std::int32_t end) {
  // The allocation below may collect and move string bodies, so s is protected and its characters
  // are fetched only afterwards. Equal bounds give a new empty string; end must not be below
  // start, or the byte count would convert to a huge size.
  GcProtect gp(s);
  LispObject r = make_dynamic_string(end - start);
  std::memcpy(string_chars(r), string_chars(s) + start, static_cast<std::size_t>(end - start));
  return r;
}

namespace {

// The low 8 bits of a character argument ("fixnump:").
int char_code_arg(LispObject o) { return fixnum_arg(o) & 0xff; }

// ---- construction ---------------------------------------------------------------

LispObject lisp_stringp(LispObject o) { return lisp_bool(stringp(o)); }

LispObject lisp_string_length(LispObject s) { return make_fixnum(string_length(string_designator_arg(s))); }

LispObject lisp_strlen(int argc, LispObject* argv) {
  check_argc(argc, 1, -1);
  std::int64_t total = 0;
  for (int i = 0; i < argc; ++i) total += string_length(string_designator_arg(argv[i]));
  // Wraps like every other integer result when the lengths pass 32 bits.
  return make_fixnum(static_cast<std::int32_t>(static_cast<std::uint32_t>(total)));
}

LispObject lisp_make_string(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  std::int32_t n = count_arg(argv[0]);
  // An omitted or nil code fills with spaces. The code is checked before the string is allocated.
  int code = optional_absent(argc, argv, 1) ? ' ' : char_code_arg(argv[1]);
  LispObject s = make_dynamic_string(n);
  std::memset(string_chars(s), code, static_cast<std::size_t>(n));
  return s;
}

// Only the low 8 bits count, so 321 gives the same character as 65, and -1 gives byte 255.
LispObject lisp_chr(LispObject code) {
  int c = char_code_arg(code);
  LispObject s = make_dynamic_string(1);
  string_chars(s)[0] = static_cast<char>(c);
  return s;
}

// Built from the end, so the string is read again after each cons.
LispObject lisp_string_to_list(LispObject s) {
  s = string_designator_arg(s);
  LispObject list = NIL;
  // Each cons may collect, so both the string and the unfinished list need protection. For "ab"
  // the loop conses 98 and then 97, giving (97 98); an empty string starts at -1 and leaves nil.
  GcProtect gp(s, list);
  for (std::int32_t i = string_length(s) - 1; i >= 0; --i)
    list = cons(make_shortnum(static_cast<unsigned char>(string_chars(s)[i])), list);
  return list;
}

// ---- access -------------------------------------------------------------------------

LispObject lisp_char(LispObject s, LispObject index) {
  // Symbols are not taken as designators here, unlike in string-length.
  if (!stringp(s)) bad_type("stringp", s);
  std::int32_t i = string_index_arg(index, string_length(s) - 1);
  return make_shortnum(static_cast<unsigned char>(string_chars(s)[i]));
}

LispObject lisp_char_set(LispObject s, LispObject code, LispObject index) {
  mutable_string_arg(s);
  if (!fixnump(code)) bad_type("fixnump", code);
  std::int32_t i = string_index_arg(index, string_length(s) - 1);
  // The stored byte is masked but the answer is the code as given: 321 stores 65 and returns 321.
  string_chars(s)[i] = static_cast<char>(fixnum_value(code) & 0xff);
  return code;
}

LispObject lisp_concat(int argc, LispObject* argv) { return string_concat(argc, argv); }

// (s start [end]): 0 <= start <= end <= length.
LispObject lisp_string_subseq(int argc, LispObject* argv) {
  check_argc(argc, 2, 3);
  LispObject s = string_designator_arg(argv[0]);
  std::int32_t length = string_length(s);
  std::int32_t start = string_index_arg(argv[1], length);
  std::int32_t end = optional_absent(argc, argv, 2) ? length : string_index_arg(argv[2], length);
  // Both positions are already within the string, so only their order is left to test. A defaulted
  // end equals the length and can't be below start, so argv[2] is read only when it was passed.
  if (end < start) bad_value("string position out of range", argv[2]);
  return string_subseq(s, start, end);
}

// (s start [count]): the count is cut to the characters left.
LispObject lisp_substr(int argc, LispObject* argv) {
  check_argc(argc, 2, 3);
  LispObject s = string_designator_arg(argv[0]);
  std::int32_t length = string_length(s);
  std::int32_t start = string_index_arg(argv[1], length);
  std::int32_t end = length;
  if (!optional_absent(argc, argv, 2)) {
    std::int32_t count = count_arg(argv[2]);
    // Comparing with the characters left avoids computing start + count first, which could
    // overflow for a large count. With length 10 and start 7, a count of 2 ends at 9 and a count
    // of 5 leaves the end at 10.
    if (count < length - start) end = start + count;
  }
  return string_subseq(s, start, end);
}

}  // namespace

LISP_SUBR("stringp", lisp_stringp);
LISP_SUBR("string-length", lisp_string_length);
LISP_SUBR("strlen", lisp_strlen);
LISP_SUBR("make-string", lisp_make_string);
LISP_SUBR("chr", lisp_chr);
LISP_SUBR("string->list", lisp_string_to_list);
LISP_SUBR("char", lisp_char);
LISP_SUBR("string-elt", lisp_char);
// The setter takes its arguments as string, code, index, with the new value before the position.
LISP_SUBR("char<-", lisp_char_set);
LISP_SUBR("string-elt<-", lisp_char_set);
LISP_SUBR("concat", lisp_concat);
LISP_SUBR("strcat", lisp_concat);
LISP_SUBR("string-append", lisp_concat);
LISP_SUBR("string-subseq", lisp_string_subseq);
LISP_SUBR("substr", lisp_substr);
