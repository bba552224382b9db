// The Lisp functions of the reader and read-from-string.
#include <cstdlib>

#include "reader.h"

LispObject read_from_string(LispObject, bool, LispObject, std::int32_t, std::int32_t, bool) { std::abort(); }
