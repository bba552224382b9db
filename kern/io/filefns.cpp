// `open` and the file-name functions.
#include <cstdlib>

#include "../src/inisym.h"
#include "file.h"

DEFSSYM(kw_input, ":INPUT");
DEFSSYM(kw_output, ":OUTPUT");
DEFSSYM(kw_io, ":IO");
DEFSSYM(kw_append, ":APPEND");
DEFSSYM(kw_begin, ":BEGIN");
DEFSSYM(kw_current, ":CURRENT");
DEFSSYM(kw_end, ":END");
DEFSSYM(kw_start, ":START");
DEFSSYM(kw_preserve_whitespace, ":PRESERVE-WHITESPACE");
DEFSSYM(kw_radix, ":RADIX");

LispObject open_file(LispObject, LispObject) { std::abort(); }
std::int32_t filename_directory_length(const char*, std::int32_t) { std::abort(); }
