// Strings: substitution of a substring and of characters, moving
// characters between strings in place, and the keyed scramble.
#include <cstdint>
#include <cstring>
#include <string>

#include "../src/gcprotect.h"
#include "../io/streambuf.h"
#include "../src/err.h"
#include "../src/inisym.h"
#include "llist.h"
#include "lstring.h"

void string_crunch(const char* key, std::int32_t key_length, char* bytes, std::int32_t start,
                   std::int32_t length) {
  std::size_t m = 0;
  while (m < static_cast<std::size_t>(key_length) && key[m] != 0) ++m;
  if (m == 0) return;
  // The key stream depends on the key alone, so a second pass undoes the first.
  unsigned char previous = static_cast<unsigned char>(key[0]);
  std::size_t i = 0;
  for (std::int32_t p = start; p < length; ++p) {
    if (++i == m) i = 0;
    unsigned char next = static_cast<unsigned char>(key[i]);
    bytes[p] = static_cast<char>(next ^ static_cast<unsigned char>(bytes[p]) ^ previous);
    previous = next;
  }
}

namespace {

// ---- substitution ---------------------------------------------------------------------

// (new old s [start]): the first occurrence of old at or after start
// replaced; s's string itself when there is none.
LispObject lisp_string_subst(int argc, LispObject* argv) {
  check_argc(argc, 3, 4);
  LispObject with = string_designator_arg(argv[0]);
  LispObject old = string_designator_arg(argv[1]);
  LispObject s = string_designator_arg(argv[2]);
  std::int32_t at = string_search(old, s, string_start_arg(argc, argv, 3, s));
  if (at < 0) return s;
  GcProtect gp(with, old, s);
  std::int32_t nw = string_length(with);
  std::int32_t no = string_length(old);
  std::int32_t rest = string_length(s) - at - no;
  LispObject r = make_dynamic_string(string_length_of_total(std::int64_t(string_length(s)) - no + nw));
  char* out = string_chars(r);
  std::memcpy(out, string_chars(s), static_cast<std::size_t>(at));
  std::memcpy(out + at, string_chars(with), static_cast<std::size_t>(nw));
  std::memcpy(out + at + nw, string_chars(s) + at + no, static_cast<std::size_t>(rest));
  return r;
}

// The replacements of string-psubst by byte: the string of the first pair
// for that byte, or nil.  The strings stay reachable from the pair list.
struct Replacements {
  LispObject by_code[256] = {};

  // Every entry is checked before anything is built: a list of
  // (code . string) conses, proper and not circular.
  explicit Replacements(LispObject pairs) {
    LispObject tail = NIL;
    if (count_list_cells(pairs, &tail) < 0) lisp_error("circular list encountered");
    if (tail != NIL) bad_list(tail);
    for (LispObject p = pairs; p != NIL; p = cdr_ref(p)) {
      LispObject entry = car_ref(p);
      if (!consp(entry)) bad_type("consp", entry);
      if (!fixnump(car_ref(entry))) bad_type("fixnump", car_ref(entry));
      if (!stringp(cdr_ref(entry))) bad_type("stringp", cdr_ref(entry));
      LispObject& slot = by_code[fixnum_value(car_ref(entry)) & 0xff];
      if (slot == NIL) slot = cdr_ref(entry);
    }
  }
  // The length of the replaced bytes from start on.
  std::int64_t replaced_length(LispObject s, std::int32_t start) const {
    std::int64_t n = 0;
    for (std::int32_t i = start; i < string_length(s); ++i) {
      LispObject r = by_code[static_cast<unsigned char>(string_chars(s)[i])];
      n += r != NIL ? string_length(r) : 1;
    }
    return n;
  }
};

// (pairs s [start]).
LispObject lisp_string_psubst(int argc, LispObject* argv) {
  check_argc(argc, 2, 3);
  LispObject pairs = argv[0];
  Replacements table(pairs);
  LispObject s = string_designator_arg(argv[1]);
  std::int32_t start = string_start_arg(argc, argv, 2, s);
  GcProtect gp(pairs, s);
  LispObject r = make_dynamic_string(string_length_of_total(start + table.replaced_length(s, start)));
  char* out = string_chars(r);
  const char* in = string_chars(s);
  std::memcpy(out, in, static_cast<std::size_t>(start));
  std::int32_t at = start;
  for (std::int32_t i = start; i < string_length(s); ++i) {
    LispObject rep = table.by_code[static_cast<unsigned char>(in[i])];
    if (rep == NIL) {
      out[at++] = in[i];
      continue;
    }
    std::memcpy(out + at, string_chars(rep), static_cast<std::size_t>(string_length(rep)));
    at += string_length(rep);
  }
  return r;
}

// ---- moving ---------------------------------------------------------------------------

// (dest dest-start src src-start [count]): the copy is cut to what src has
// and dest can take; src may be dest itself, overlapping.
LispObject lisp_nstring_move(int argc, LispObject* argv) {
  check_argc(argc, 4, 5);
  LispObject dest = mutable_string_arg(argv[0]);
  std::int32_t dest_start = string_index_arg(argv[1], string_length(dest));
  LispObject src = string_designator_arg(argv[2]);
  std::int32_t src_start = string_index_arg(argv[3], string_length(src));
  std::int32_t n = string_length(src) - src_start;
  if (!optional_absent(argc, argv, 4)) {
    std::int32_t count = count_arg(argv[4]);
    if (count < n) n = count;
  }
  if (n > string_length(dest) - dest_start) n = string_length(dest) - dest_start;
  std::memmove(string_chars(dest) + dest_start, string_chars(src) + src_start, static_cast<std::size_t>(n));
  return make_fixnum(dest_start + n);
}

// ---- keyed scramble -----------------------------------------------------------------

// The string a scramble changes: a modifiable string, or a stream buffer's.
LispObject crunch_target(LispObject target) {
  if (streambufp(target)) return mutable_string_arg(streambuf_string(target));
  return mutable_string_arg(target);
}

// (key target [start]): start is clamped to the string; answers target.
// The key is copied out first, so it may be the target itself.
LispObject lisp_nstring_crunch(int argc, LispObject* argv) {
  check_argc(argc, 2, 3);
  LispObject key = string_designator_arg(argv[0]);
  LispObject s = crunch_target(argv[1]);
  std::int32_t start = optional_absent(argc, argv, 2) ? 0 : fixnum_arg(argv[2]);
  if (start < 0) start = 0;
  std::string k(string_chars(key), static_cast<std::size_t>(string_length(key)));
  string_crunch(k.data(), static_cast<std::int32_t>(k.size()), string_chars(s), start, string_length(s));
  return argv[1];
}

}  // namespace

LISP_SUBR("string-subst", lisp_string_subst);
LISP_SUBR("string-psubst", lisp_string_psubst);
LISP_SUBR("nstring-move", lisp_nstring_move);
LISP_SUBR("_nstring-crunch", lisp_nstring_crunch);
