// The file object and the file port.
#include "file.h"

#include <cstdlib>

#include "../src/inisym.h"

LispObject sym_file = NIL;
DEFSSYM(sym_file_error, "*file-error*");

bool filep(LispObject) { std::abort(); }
LispObject file_arg(LispObject) { std::abort(); }
std::uint32_t file_ops_handle() { std::abort(); }
LispObject make_file_object(LispObject, std::int32_t, bool) { std::abort(); }
bool file_open_p(LispObject) { std::abort(); }
LispObject open_input_file_stream(LispObject, bool) { std::abort(); }
LispObject open_io_file_stream(LispObject, bool) { std::abort(); }
void set_file_error(int) { std::abort(); }
