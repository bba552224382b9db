#include "stream.h"

#include <cstdlib>

#include "../src/inisym.h"

DEFSSYM(sym_stream, "stream");
LispObject sym_iostream = NIL;
LispObject sym_istream = NIL;
LispObject sym_ostream = NIL;
DEFSSYM(sym_terminal_io, "*terminal-io*");
DEFSSYM(sym_standard_input, "*standard-input*");
DEFSSYM(sym_standard_output, "*standard-output*");
DEFSSYM(sym_error_output, "*error-output*");
DEFSSYM(sym_debug_io, "*debug-io*");
DEFSSYM(sym_trace_output, "*trace-output*");
DEFSSYM(sym_err_str_stream, "err_str_stream");

std::uint32_t register_port_ops(const PortOps*) { std::abort(); }
const PortOps* port_ops_by_handle(std::uint32_t) { std::abort(); }
bool streamp(LispObject) { std::abort(); }
bool input_streamp(LispObject) { std::abort(); }
bool output_streamp(LispObject) { std::abort(); }
bool null_streamp(LispObject) { std::abort(); }
LispObject make_input_stream(LispObject, std::uint32_t, LispObject) { std::abort(); }
LispObject make_output_stream(LispObject, std::uint32_t, LispObject, int) { std::abort(); }
LispObject make_null_stream() { std::abort(); }
LispObject make_string_output_stream(std::int32_t) { std::abort(); }
LispObject make_string_input_stream(LispObject, std::int32_t, std::int32_t) { std::abort(); }
LispObject get_output_stream_string(LispObject) { std::abort(); }
void stream_write_char(LispObject, int) { std::abort(); }
void stream_write_byte(LispObject, int) { std::abort(); }
void stream_write_chars(LispObject, const char*, std::size_t) { std::abort(); }
void stream_write_string(LispObject, LispObject) { std::abort(); }
void stream_write_bytes(LispObject, LispObject, std::int32_t, std::int32_t) { std::abort(); }
void stream_flush(LispObject) { std::abort(); }
int stream_read_byte(LispObject) { std::abort(); }
int stream_peek(LispObject, bool) { std::abort(); }
int stream_unread_byte(LispObject) { std::abort(); }
std::int32_t stream_read_bytes(LispObject, LispObject, std::int32_t, std::int32_t) { std::abort(); }
int stream_last_char(LispObject) { std::abort(); }
void stream_close(LispObject) { std::abort(); }
std::int32_t stream_input_position(LispObject) { std::abort(); }
std::int32_t stream_output_position(LispObject) { std::abort(); }
void set_stream_input_position(LispObject, std::int32_t) { std::abort(); }
void set_stream_output_position(LispObject, std::int32_t) { std::abort(); }
LispObject output_stream_arg(LispObject) { std::abort(); }
LispObject input_stream_arg(LispObject) { std::abort(); }
LispObject stream_arg(LispObject) { std::abort(); }
void point_standard_streams_at_terminal() { std::abort(); }
void resetio() { std::abort(); }
