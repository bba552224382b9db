// Strings: designators and argument checks, construction and access,
// concatenation and subsequences.
#include "lstring.h"

#include <cstdlib>

LispObject string_designator_arg(LispObject o) { std::abort(); }
LispObject mutable_string_arg(LispObject o) { std::abort(); }
std::int32_t string_index_arg(LispObject o, std::int32_t limit) { std::abort(); }
LispObject string_concat(int argc, const LispObject* argv) { std::abort(); }
LispObject string_subseq(LispObject s, std::int32_t start, std::int32_t end) { std::abort(); }
int string_compare(LispObject a, LispObject b, bool fold) { std::abort(); }
std::int32_t string_search(LispObject pattern, LispObject s, std::int32_t start) { std::abort(); }
void string_crunch(const char* key, char* bytes, std::int32_t start, std::int32_t length) { std::abort(); }
