// The loader: reads a stream form by form and evaluates each form, with
// the load variables, the file search and the loading of named files.
#pragma once
#include "../src/lobject.h"

// The load variables (symbols made by the link pass).
extern LispObject sym_load_print;     // *load-print*: print the value of every form
extern LispObject sym_load_verbose;   // *load-verbose*: a summary line after each load
extern LispObject sym_load_filename;  // *load-filename* (protected): the file being loaded
extern LispObject sym_load_path;      // *load-path*: directories for the library's search
extern LispObject sym_ext_list;       // *ext-list*: extensions for the library's search
extern LispObject sym_require_hook;   // *require-hook*: for the library's `require`

// Reads every form of the input stream s and evaluates it, in an error
// context: an error or a non-local exit to it abandons the load, keeping
// what was evaluated before, and the answer is then on_failure; otherwise
// the value of the last form (nil when there was none).  The feature list
// is bound around the load, but what the loaded code provided or removed
// stays after a load that returns.  With close_after set, s is closed
// however the load ends.
LispObject load_stream(LispObject s, LispObject on_failure, bool close_after);

// Loads the file named by the string name with *load-filename* bound to
// it; the file is closed on every path.  A missing file signals "loading
// unexistent file:", a directory "loading directory file:".
LispObject load_named_file(LispObject name, LispObject on_failure);

// The stream now being loaded (the innermost load), nil when none is.
LispObject loading_stream();
