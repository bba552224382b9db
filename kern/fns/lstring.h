// The string library: argument checks shared by every string function and
// the operations other modules build on.
//
// Strings are byte strings; a character is an integer 0..255.  Functions
// that read a string also take a symbol (a string designator) and use its
// name.  Any allocation may collect and string bodies move when string
// memory is compacted, so no function keeps string_chars() across one.
#pragma once
#include <cstdint>

#include "../dm/dms.h"

// ---- argument checks ------------------------------------------------------

// The string a designator stands for: the string itself, or a symbol's name
// string (a nameless symbol is named first, which allocates).  Anything
// else: "bad argument type: (or stringp symbolp): o".
LispObject string_designator_arg(LispObject o);
// A string that is modified in place: "bad argument type: stringp o", then
// "static string can't be changed:" for a static string that is not empty.
LispObject mutable_string_arg(LispObject o);
// An index or count argument: "bad argument type: fixnump:", then
// "bad argument value: non-negative:", then, above limit,
// "bad argument value: string position out of range o".
std::int32_t string_index_arg(LispObject o, std::int32_t limit);

// An optional start index into s (argv[i]), 0 when absent; it may be the
// length of s.
std::int32_t string_start_arg(int argc, const LispObject* argv, int i, LispObject s);
// An optional argument of a built-in function: absent or nil, which both
// mean the default.
inline bool optional_absent(int argc, const LispObject* argv, int i) { return argc <= i || argv[i] == NIL; }

// ---- characters -------------------------------------------------------------

// Case conversion of the "C" locale: only the ASCII letters change.
inline int char_upcase(int c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }
inline int char_downcase(int c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }
inline bool char_alnum_p(int c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// ---- operations -------------------------------------------------------------

// The length of a new string built from pieces of total bytes: a total
// past the largest string asks string memory for the largest one, which
// then fails with its own "no memory for string body:".
std::int32_t string_length_of_total(std::int64_t total);
// A new string of the characters of every designator in order.  The
// objects of argv must be protected by the caller (a built-in function's
// arguments are: they lie on the value stack).
LispObject string_concat(int argc, const LispObject* argv);
// A new string of the characters start .. end - 1 (bounds already checked).
LispObject string_subseq(LispObject s, std::int32_t start, std::int32_t end);
// Compares a and b byte by byte as unsigned (through upper case when fold):
// negative, 0 or positive, a proper prefix ordering first.
int string_compare(LispObject a, LispObject b, bool fold);
// The index of the first occurrence of pattern in s at or after start, or -1.
std::int32_t string_search(LispObject pattern, LispObject s, std::int32_t start);
// The keyed scramble of _nstring-crunch over bytes[start .. length - 1].
// The key ends at its first NUL or after key_length bytes; an empty key
// changes nothing.  Applied twice from the same start it restores the bytes.
void string_crunch(const char* key, std::int32_t key_length, char* bytes, std::int32_t start,
                   std::int32_t length);
