// The library container inside the system's own module file: the Lisp
// functions that find, list and fetch its entries, the variable naming the
// module file, and loading an entry's text from memory.
#pragma once
#include <cstdint>

#include "../src/lnode.h"

// *fexe-filename*: the name under which the host knows this application
// (protected); the container functions read it when given no file.
extern LispObject sym_fexe_filename;

// The content of the first entry of the container in file (a string, or
// nil for *fexe-filename*) with that kind and name, as a new string; nil
// when the file holds no container or no such entry.  The file is closed
// on every path.
LispObject frtlib_get(LispObject file, std::uint16_t kind, LispObject name);

// Loads Lisp text from memory: every form of bytes[0 .. size) is read and
// evaluated.  Answers the value of the last form, or nil when an error
// abandoned the load (the error is reported; what was evaluated before it
// stays).  size must be positive.
LispObject load_from_memory(const char* bytes, std::int32_t size);
// The same over the bytes of a Lisp string, which is not copied.
LispObject load_string(LispObject string);
