// Streams: istream, ostream and iostream objects that couple up to two ports
// (objects moving bytes to and from the outside) with up to two stream
// buffers.  A stream without a port is a string stream; one with neither port
// nor buffer is a null stream.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "../src/lnode.h"

// ---- ports ---------------------------------------------------------------

// The operations a port object provides.  read answers the number of bytes
// read (0 at end), seek the new position or a negative value on failure.
struct PortOps {
  void (*destroy)(LispObject port);
  std::int32_t (*read)(LispObject port, LispObject buffer_string, std::int32_t count, std::int32_t offset);
  std::int32_t (*write)(LispObject port, LispObject string, std::int32_t count, std::int32_t offset);
  std::int32_t (*seek)(LispObject port, std::int32_t pos, int origin);
  std::int32_t (*position)(LispObject port);
  void (*close)(LispObject port);
};

// Streams store a 32-bit handle of their ports' operation tables; handle 0
// means no port.
std::uint32_t register_port_ops(const PortOps* ops);
const PortOps* port_ops_by_handle(std::uint32_t handle);

// ---- the stream object ---------------------------------------------------

// Stream kinds (the file open modes).
enum StreamKind : int { STREAM_INPUT = 0, STREAM_OUTPUT = 1, STREAM_IO = 2, STREAM_APPEND = 8 };

// Stream flags.
constexpr std::uint8_t STREAM_EOF = 1;
constexpr std::uint8_t STREAM_OPEN = 4;

// The 52-byte node in the mixed area.  Its class word is the handle of the
// stream's operation class; the Lisp-object fields sit at byte offsets 8,
// 16, 24, 32 and 40.
struct StreamNode {
  NodeHeader header;
  LispObject in_port;
  std::uint32_t in_ops;
  LispObject in_buf;
  std::int32_t in_pos;
  LispObject out_port;
  std::uint32_t out_ops;
  LispObject out_buf;
  std::int32_t out_pos;
  LispObject next;
  std::int32_t kind;
  std::uint8_t flags;
  std::uint8_t last_char;
  std::uint16_t fill;
};
static_assert(sizeof(StreamNode) == 52);
inline StreamNode* stream_node(LispObject s) { return cage::at<StreamNode>(s); }

extern LispObject sym_iostream;  // type symbols
extern LispObject sym_istream;
extern LispObject sym_ostream;
extern TypeDescriptor iostream_type;
extern TypeDescriptor istream_type;
extern TypeDescriptor ostream_type;

bool streamp(LispObject o);
bool input_streamp(LispObject o);   // istream or iostream
bool output_streamp(LispObject o);  // ostream or iostream
bool null_streamp(LispObject o);    // an iostream without ports and buffers
inline bool stream_open_p(LispObject s) { return (stream_node(s)->flags & STREAM_OPEN) != 0; }

// ---- construction ----------------------------------------------------------

// New streams are open, at the head of the stream list, and their last
// character is a newline.  ops is a handle from register_port_ops (0: none).
LispObject make_input_stream(LispObject port, std::uint32_t ops, LispObject buffer);
LispObject make_output_stream(LispObject port, std::uint32_t ops, LispObject buffer, int kind);
// An iostream (kind 2); a file io stream has the same port on both sides.
LispObject make_io_stream(LispObject in_port, std::uint32_t in_ops, LispObject in_buffer, LispObject out_port,
                          std::uint32_t out_ops, LispObject out_buffer);
LispObject make_null_stream();
// How a string output stream's buffer grows when it fills: by 100 bytes, as
// for every stream Lisp code makes, or by its own length, for the kernel's
// private streams that collect a whole printed text, so that a long text
// costs time in proportion to its length.
enum class StringGrowth { Step, Doubling };
LispObject make_string_output_stream(std::int32_t size = 1000, StringGrowth growth = StringGrowth::Step);
// Reads the string's bytes start .. end-1 in place (no copy).
LispObject make_string_input_stream(LispObject string, std::int32_t start, std::int32_t end);
// A new string of the bytes in s's output buffer, which is emptied; nil when
// s has no output buffer.
LispObject get_output_stream_string(LispObject s);

// ---- operations ------------------------------------------------------------
// All of them may collect (buffers grow, ports run Lisp code) and signal
// "stream is closed:" on a closed stream, except stream_close.

void stream_write_char(LispObject s, int c);  // newline becomes CR LF
void stream_write_byte(LispObject s, int b);  // raw
void stream_write_chars(LispObject s, const char* text, std::size_t n);
void stream_write_string(LispObject s, LispObject lisp_string);
// Raw bytes string[offset .. offset+count-1].
void stream_write_bytes(LispObject s, LispObject string, std::int32_t count, std::int32_t offset);
void stream_flush(LispObject s);
int stream_read_byte(LispObject s);  // -1 at end of input
// The next byte without taking it (-1 at end); with skip_white, white space
// is taken and skipped first.
int stream_peek(LispObject s, bool skip_white);
// Steps back over the last byte read and answers it, or -2 when nothing can
// be unread.
int stream_unread_byte(LispObject s);
// Reads up to count bytes into string[offset ..]; answers the number read.
std::int32_t stream_read_bytes(LispObject s, LispObject string, std::int32_t count, std::int32_t offset);
int stream_last_char(LispObject s);
void stream_close(LispObject s);

// Positions: the port offset of the next byte to read / write.
std::int32_t stream_input_position(LispObject s);
std::int32_t stream_output_position(LispObject s);
void set_stream_input_position(LispObject s, std::int32_t p);
void set_stream_output_position(LispObject s, std::int32_t p);

// ---- arguments ---------------------------------------------------------------

// A stream designator: nil is the standard stream, T *terminal-io*, anything
// else must be a stream of the right direction.  The stream must be open.
LispObject output_stream_arg(LispObject designator);
LispObject input_stream_arg(LispObject designator);
// Any open stream ("bad argument type: streamp").
LispObject stream_arg(LispObject o);

// ---- standard streams ------------------------------------------------------

extern LispObject sym_terminal_io;     // *terminal-io* (protected)
extern LispObject sym_standard_input;  // *standard-input*
extern LispObject sym_standard_output; // *standard-output*
extern LispObject sym_error_output;    // *error-output*
extern LispObject sym_debug_io;        // *debug-io*
extern LispObject sym_trace_output;    // *trace-output*
extern LispObject sym_err_str_stream;  // err_str_stream (protected): the error system's composer

// Points *standard-input* ... *trace-output* at the value of *terminal-io*.
void point_standard_streams_at_terminal();
// Once *terminal-io* holds the host's stream: makes the 80-byte error
// message stream of err_str_stream, protects both symbols and points the
// other standard variables at *terminal-io*.
void stream_startup();

// Flushes every open output stream of the stream list.
void resetio();
// The newest stream of the stream list (the others follow through next).
LispObject first_stream();

// ---- the stdio ports of the kernel shell -----------------------------------

// The text of string[offset .. offset+count-1] as a Linux host writes it:
// each CR LF pair, a stream's newline, as a single LF.
std::string host_text(LispObject string, std::int32_t count, std::int32_t offset);

extern const PortOps stdio_port_ops;
std::uint32_t stdio_ops_handle();
// A port over a file descriptor.
LispObject make_stdio_port(int fd);
// The errno of the first write that standard descriptor fd (0 to 2)
// refused, 0 when none has failed.  The refused text is dropped.
int stdio_write_error(int fd);
// *terminal-io* becomes an io stream over standard input and output,
// *error-output* one over standard error, the others point at *terminal-io*.
void install_stdio_streams();
