// Streams: the three stream types in the mixed area, their operation
// classes, the list of all streams with its collector hooks, port operation
// tables, positions, designators and the standard stream variables.
//
// The class word of a stream node is the handle of its operation class
// (istream, ostream, iostream); the public operations check that the
// stream is open and dispatch through it.  Every stream is in the stream
// list, which keeps its ports and buffers alive but not the stream itself:
// a stream dropped without close is flushed and closed by the collector.
#include "stream.h"

#include <algorithm>
#include <cstring>

#include "../dm/dms.h"
#include "../dm/dmx.h"
#include "../dm/gc.h"
#include "../src/err.h"
#include "../src/inisym.h"
#include "../src/symbol.h"
#include "file.h"
#include "print.h"
#include "streambuf.h"

DEFSSYM(sym_stream, "stream");
LispObject sym_iostream = NIL;  // the type symbols, filled when the registry is linked
LispObject sym_istream = NIL;
LispObject sym_ostream = NIL;
DEFSSYM(sym_terminal_io, "*terminal-io*");
DEFSSYM(sym_standard_input, "*standard-input*");
DEFSSYM(sym_standard_output, "*standard-output*");
DEFSSYM(sym_error_output, "*error-output*");
DEFSSYM(sym_debug_io, "*debug-io*");
DEFSSYM(sym_trace_output, "*trace-output*");
DEFSSYM(sym_err_str_stream, "err_str_stream");

// ---- port operation tables ---------------------------------------------------------

namespace {

constexpr const char* STREAM = "KERN\\IO\\STREAM";
constexpr std::uint32_t MAX_PORT_OPS = 16;
HANDLE_TABLE(port_ops_handles, STREAM, HandleTable<const PortOps*, MAX_PORT_OPS>);

}  // namespace

std::uint32_t register_port_ops(const PortOps* ops) {
  std::uint32_t h = port_ops_handles.handle_of(ops);
  return h != 0 ? h : port_ops_handles.add(ops);
}

const PortOps* port_ops_by_handle(std::uint32_t handle) {
  return handle != 0 ? port_ops_handles.at(handle) : nullptr;
}

// ---- buffer helpers ------------------------------------------------------------------

namespace {

constexpr std::int32_t STRING_GROWTH = 100;  // a port-less buffer grows by this much
constexpr std::uint8_t STREAM_LISTED = 16;   // in the stream list (internal flag)
constexpr std::uint8_t STREAM_DOUBLING = 32; // a port-less buffer doubles (internal flag)

LispObject stream_list = NIL;  // newest first, linked through the next field

std::uint8_t* buffer_bytes(LispObject sb) {
  return reinterpret_cast<std::uint8_t*>(string_chars(streambuf_string(sb)));
}

int put_raw_byte(LispObject sb, int b) {
  std::int32_t pos = streambuf_position(sb);
  if (pos >= streambuf_limit(sb)) return -2;
  buffer_bytes(sb)[pos] = static_cast<std::uint8_t>(b);
  streambuf_position(sb) = pos + 1;
  return b & 0xff;
}

// The operations of a stream side that has a port; a scribbled handle is
// an assertion failure.
const PortOps& ops_of(std::uint32_t handle) { return *port_ops_handles.at(handle); }

// Input read ahead from a port that also takes this stream's output no
// longer matches the port's offset once output goes to it.
void drop_shared_read_ahead(StreamNode* n) {
  if (n->in_port == NIL || n->in_port != n->out_port || n->in_buf == NIL) return;
  streambuf_position(n->in_buf) = 0;
  streambuf_limit(n->in_buf) = 0;
}

// Hands the buffered output to the port.  The buffer is emptied before the
// port is called, so a port that signals does not get the same bytes again
// at every later flush.
void write_out(LispObject s) {
  GcProtect gp(s);
  StreamNode* n = stream_node(s);
  LispObject sb = n->out_buf;
  std::int32_t count = streambuf_position(sb);
  streambuf_position(sb) = 0;
  streambuf_limit(sb) = string_length(streambuf_string(sb));
  if (count == 0) return;
  ops_of(n->out_ops).write(n->out_port, streambuf_string(sb), count, 0);
  stream_node(s)->out_pos += count;
}

// How much a port-less buffer grows where the fixed rule grows it by step:
// by step, or for a doubling buffer by its own length when that is more,
// as long as the new length stays within 2^30 (beyond that by step).
std::int32_t growth_step(const StreamNode* n, std::int32_t step) {
  if (!(n->flags & STREAM_DOUBLING)) return step;
  constexpr std::int32_t most = std::int32_t{1} << 30;
  std::int32_t length = streambuf_limit(n->out_buf);
  return std::max(step, std::min(length, most - length));
}

// Room for the next byte: a full buffer goes to the port; without a port (or
// when even an empty buffer is too small) the buffer grows.
void make_room(LispObject s) {
  StreamNode* n = stream_node(s);
  if (n->out_port != NIL && streambuf_position(n->out_buf) > 0) {
    write_out(s);
    return;
  }
  GcProtect gp(s);
  streambuf_grow(n->out_buf, growth_step(n, STRING_GROWTH));
}

// One character or byte to the output side.
void put_output(LispObject s, int c, bool translate) {
  StreamNode* n = stream_node(s);
  if (n->out_buf == NIL) {
    ++n->out_pos;  // a null stream only counts
    n->last_char = static_cast<std::uint8_t>(c);
    return;
  }
  drop_shared_read_ahead(n);
  while ((translate ? streambuf_put_char(n->out_buf, c) : put_raw_byte(n->out_buf, c)) < 0) make_room(s);
  n->last_char = static_cast<std::uint8_t>(c);
}

bool white_byte(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads the next buffer's worth from the input port; false at its end.
bool refill(LispObject s) {
  GcProtect gp(s);
  StreamNode* n = stream_node(s);
  LispObject string = streambuf_string(n->in_buf);
  std::int32_t got = ops_of(n->in_ops).read(n->in_port, string, string_length(string), 0);
  if (got < 0) got = 0;
  n = stream_node(s);
  streambuf_position(n->in_buf) = 0;
  streambuf_limit(n->in_buf) = got;
  n->in_pos += got;
  return got > 0;
}

void close_port(LispObject port, std::uint32_t ops) {
  if (port != NIL && ops != 0 && ops_of(ops).close != nullptr) ops_of(ops).close(port);
}

}  // namespace

// ---- the operation classes -----------------------------------------------------------

namespace {

// The operations of a stream that reads and writes (an iostream, also the
// null stream); istream and ostream switch off one side.
class StreamClass {
 public:
  StreamClass();
  virtual ~StreamClass() = default;
  StreamClass(const StreamClass&) = delete;
  StreamClass& operator=(const StreamClass&) = delete;

  virtual void destroy(LispObject s);
  virtual void write_char(LispObject s, int c) { put_output(s, c, true); }
  virtual void write_byte(LispObject s, int b) { put_output(s, b, false); }
  virtual void write_chars(LispObject s, const char* text, std::size_t n);
  virtual void write_string(LispObject s, LispObject string);
  virtual void write_bytes(LispObject s, LispObject string, std::int32_t count, std::int32_t offset);
  virtual void flush(LispObject s);
  virtual int peek(LispObject s, bool skip_white);
  virtual int read_byte(LispObject s);
  virtual std::int32_t read_bytes(LispObject s, LispObject string, std::int32_t count, std::int32_t offset);
  virtual int peek_byte(LispObject s) { return peek(s, false); }
  virtual int unread_byte(LispObject s);
  virtual void close(LispObject s);

  std::uint32_t handle;
};

class InputStreamClass : public StreamClass {
 public:
  void write_char(LispObject, int) override {}
  void write_byte(LispObject, int) override {}
  void write_chars(LispObject, const char*, std::size_t) override {}
  void write_string(LispObject, LispObject) override {}
  void write_bytes(LispObject, LispObject, std::int32_t, std::int32_t) override {}
};

class OutputStreamClass : public StreamClass {
 public:
  int peek(LispObject, bool) override { return -1; }
  int read_byte(LispObject) override { return -1; }
  std::int32_t read_bytes(LispObject, LispObject, std::int32_t, std::int32_t) override { return 0; }
  int unread_byte(LispObject) override { return -2; }
};

// The class word of a stream node is a handle into this table.
HANDLE_TABLE(stream_class_handles, STREAM, HandleTable<StreamClass*, 4>);

StreamClass::StreamClass() : handle(stream_class_handles.add(this)) {}

StreamClass iostream_class;
InputStreamClass istream_class;
OutputStreamClass ostream_class;

StreamClass& class_of(LispObject s) { return *stream_class_handles.at(node_of(s)->cls); }

void unlink_stream(LispObject s) {
  for (LispObject* link = &stream_list; *link != NIL; link = &stream_node(*link)->next) {
    if (*link != s) continue;
    *link = stream_node(s)->next;
    break;
  }
  stream_node(s)->next = NIL;
  stream_node(s)->flags &= static_cast<std::uint8_t>(~STREAM_LISTED);
}

void StreamClass::destroy(LispObject s) {
  close(s);
  if (stream_node(s)->flags & STREAM_LISTED) unlink_stream(s);
}

// Text that fits as it is is copied without an allocation; otherwise it is
// copied out first, since it may lie in a string body that a growth of the
// buffer moves.
void StreamClass::write_chars(LispObject s, const char* text, std::size_t n) {
  LispObject sb = stream_node(s)->out_buf;
  std::size_t needed = n;
  for (std::size_t i = 0; i < n; ++i) needed += text[i] == '\n';
  bool fits = sb != NIL && streambuf_limit(sb) - streambuf_position(sb) >= static_cast<std::int64_t>(needed);
  if (fits) {
    for (std::size_t i = 0; i < n; ++i) write_char(s, static_cast<unsigned char>(text[i]));
    return;
  }
  std::string copy(text, n);
  for (char c : copy) write_char(s, static_cast<unsigned char>(c));
}

void StreamClass::write_string(LispObject s, LispObject string) {
  GcProtect gp(s, string);
  for (std::int32_t i = 0; i < string_length(string); ++i)
    write_char(s, static_cast<unsigned char>(string_chars(string)[i]));
}

// Raw bytes: with a port they go to it directly, after what is buffered;
// without one they are copied into the buffer, which grows as needed.
void StreamClass::write_bytes(LispObject s, LispObject string, std::int32_t count, std::int32_t offset) {
  if (count <= 0) return;
  GcProtect gp(s, string);
  StreamNode* n = stream_node(s);
  drop_shared_read_ahead(n);
  if (n->out_port != NIL) {
    if (n->out_buf != NIL) write_out(s);
    ops_of(n->out_ops).write(n->out_port, string, count, offset);
    n->out_pos += count;
  } else if (n->out_buf != NIL) {
    LispObject sb = n->out_buf;
    std::int32_t missing = streambuf_position(sb) + count - streambuf_limit(sb);
    if (missing > 0) streambuf_grow(sb, growth_step(n, missing));
    std::memmove(buffer_bytes(sb) + streambuf_position(sb), string_chars(string) + offset,
                 static_cast<std::size_t>(count));
    streambuf_position(sb) += count;
  } else {
    n->out_pos += count;
  }
  n->last_char = static_cast<std::uint8_t>(string_chars(string)[offset + count - 1]);
}

void StreamClass::flush(LispObject s) {
  StreamNode* n = stream_node(s);
  if (n->out_port != NIL && n->out_buf != NIL && streambuf_position(n->out_buf) > 0) write_out(s);
}

int StreamClass::read_byte(LispObject s) {
  StreamNode* n = stream_node(s);
  LispObject sb = n->in_buf;
  if (sb != NIL && streambuf_position(sb) < streambuf_limit(sb)) return buffer_bytes(sb)[streambuf_position(sb)++];
  if (n->flags & STREAM_EOF) return -1;
  // A prompt written on an io stream is out before input is awaited.
  flush(s);
  if (n->in_port != NIL && sb != NIL && refill(s)) return buffer_bytes(sb)[streambuf_position(sb)++];
  n->flags |= STREAM_EOF;
  return -1;
}

int StreamClass::peek(LispObject s, bool skip_white) {
  for (;;) {
    int c = read_byte(s);
    if (c < 0) return c;
    if (skip_white && white_byte(c)) continue;
    --streambuf_position(stream_node(s)->in_buf);  // the byte came from the buffer
    return c;
  }
}

// The buffered bytes, then the rest straight from the port; a short answer
// means end of input.
std::int32_t StreamClass::read_bytes(LispObject s, LispObject string, std::int32_t count, std::int32_t offset) {
  if (count <= 0) return 0;
  GcProtect gp(s, string);
  StreamNode* n = stream_node(s);
  std::int32_t done = 0;
  if (LispObject sb = n->in_buf; sb != NIL && streambuf_position(sb) < streambuf_limit(sb)) {
    done = std::min(count, streambuf_limit(sb) - streambuf_position(sb));
    std::memcpy(string_chars(string) + offset, buffer_bytes(sb) + streambuf_position(sb), static_cast<std::size_t>(done));
    streambuf_position(sb) += done;
  }
  if (done < count && !(n->flags & STREAM_EOF) && n->in_port != NIL) {
    flush(s);
    std::int32_t got = ops_of(n->in_ops).read(n->in_port, string, count - done, offset + done);
    if (got > 0) {
      done += got;
      n->in_pos += got;
    }
  }
  if (done < count) n->flags |= STREAM_EOF;
  return done;
}

int StreamClass::unread_byte(LispObject s) {
  LispObject sb = stream_node(s)->in_buf;
  if (sb == NIL || streambuf_position(sb) <= 0) return -2;
  return buffer_bytes(sb)[--streambuf_position(sb)];
}

void StreamClass::close(LispObject s) {
  StreamNode* n = stream_node(s);
  if (!(n->flags & STREAM_OPEN)) return;
  GcProtect gp(s);
  flush(s);
  LispObject in_port = n->in_port, out_port = n->out_port;
  std::uint32_t in_ops = n->in_ops, out_ops = n->out_ops;
  n->in_port = n->out_port = n->in_buf = n->out_buf = NIL;
  n->in_ops = n->out_ops = 0;
  n->in_pos = n->out_pos = 0;
  n->flags &= static_cast<std::uint8_t>(~STREAM_OPEN);
  GcProtect gp_ports(in_port, out_port);
  close_port(out_port, out_ops);
  if (in_port != out_port) close_port(in_port, in_ops);
}

}  // namespace

// ---- the types -----------------------------------------------------------------------

namespace {

void mark_stream_fields(LispObject s) {
  StreamNode* n = stream_node(s);
  mark(n->in_port);
  mark(n->in_buf);
  mark(n->out_port);
  mark(n->out_buf);
}

// A stream keeps its ports and buffers; the next stream in the list is not
// kept by it.
void mark_stream(LispObject s) {
  set_mark(s);
  mark_stream_fields(s);
}

// "#<" header, the ports, ">"; under %al-print% the file the stream is on.
void print_stream(LispObject s, Printer& p) {
  GcProtect gp(s);
  bool al_print = sym_al_print != NIL && symbol_value(sym_al_print) != NIL;
  if (al_print) {
    StreamNode* n = stream_node(s);
    LispObject file = filep(n->out_port) ? n->out_port : filep(n->in_port) ? n->in_port : NIL;
    if (file != NIL)
      p.print(file);
    else
      p.write("#<FILE internal>");
    return;
  }
  p.write("#<");
  print_object_header(s, p);
  if (stream_node(s)->in_port != NIL) {
    p.write(" ");
    p.print(stream_node(s)->in_port);
  }
  if (stream_node(s)->out_port != NIL) {
    p.write(" ");
    p.print(stream_node(s)->out_port);
  }
  p.write(">");
}

// The collector frees a stream nothing refers to: its pending output is
// written and its ports are closed.
int free_stream(LispObject s) {
  if (node_of(s)->cls != 0) class_of(s).destroy(s);
  return 1;
}

// Every listed stream's ports and buffers stay alive, so that the free
// operation of a stream that dies in this collection can still flush.
void mark_listed_streams() {
  for (LispObject s = stream_list; s != NIL; s = stream_node(s)->next) mark_stream_fields(s);
}

// Streams that die in this collection leave the list in one pass, before
// the sweep frees them.
void unlink_dead_streams() {
  LispObject* link = &stream_list;
  while (*link != NIL) {
    LispObject s = *link;
    StreamNode* n = stream_node(s);
    if (markedp(s)) {
      link = &n->next;
      continue;
    }
    *link = n->next;
    n->next = NIL;
    n->flags &= static_cast<std::uint8_t>(~STREAM_LISTED);
  }
}

}  // namespace

TypeDescriptor iostream_type(&sym_iostream, "iostream", mark_stream, type_of_registered, print_stream, nullptr,
                             free_stream, 0);
TypeDescriptor istream_type(&sym_istream, "istream", mark_stream, type_of_registered, print_stream, nullptr,
                            free_stream, 0);
TypeDescriptor ostream_type(&sym_ostream, "ostream", mark_stream, type_of_registered, print_stream, nullptr,
                            free_stream, 0);

GC_ROOT_MARKER(1, mark_listed_streams);
GC_POST_MARK(1, unlink_dead_streams);

// ---- predicates ------------------------------------------------------------------------

namespace {

TypeDescriptor* stream_type_of(LispObject o) {
  if (!heapp(o) || page_of(o)->nd_tid != 0) return nullptr;  // streams live in mixed pages only
  TypeDescriptor* d = lisp_type_descriptor(o);
  return d == &iostream_type || d == &istream_type || d == &ostream_type ? d : nullptr;
}

}  // namespace

bool streamp(LispObject o) { return stream_type_of(o) != nullptr; }

bool input_streamp(LispObject o) {
  TypeDescriptor* d = stream_type_of(o);
  return d == &iostream_type || d == &istream_type;
}

bool output_streamp(LispObject o) {
  TypeDescriptor* d = stream_type_of(o);
  return d == &iostream_type || d == &ostream_type;
}

bool null_streamp(LispObject o) {
  if (stream_type_of(o) != &iostream_type) return false;
  StreamNode* n = stream_node(o);
  return n->in_port == NIL && n->out_port == NIL && n->in_buf == NIL && n->out_buf == NIL;
}

// ---- construction ----------------------------------------------------------------------

namespace {

LispObject new_stream(TypeDescriptor& type, StreamClass& cls, int kind, std::uint8_t flags) {
  LispObject s = lisp_mixed.allocate_object(sizeof(StreamNode), &type);
  StreamNode* n = stream_node(s);
  n->header.cls = cls.handle;
  n->kind = kind;
  n->flags = static_cast<std::uint8_t>(flags | STREAM_OPEN | STREAM_LISTED);
  n->last_char = '\n';
  n->next = stream_list;
  stream_list = s;
  return s;
}

void set_input(LispObject s, LispObject port, std::uint32_t ops, LispObject buffer) {
  StreamNode* n = stream_node(s);
  n->in_port = port;
  n->in_ops = port != NIL ? ops : 0;
  n->in_buf = buffer;
  if (buffer != NIL) streambuf_position(buffer) = 0;
}

void set_output(LispObject s, LispObject port, std::uint32_t ops, LispObject buffer) {
  StreamNode* n = stream_node(s);
  n->out_port = port;
  n->out_ops = port != NIL ? ops : 0;
  n->out_buf = buffer;
  if (buffer != NIL) streambuf_position(buffer) = 0;
}

}  // namespace

LispObject make_input_stream(LispObject port, std::uint32_t ops, LispObject buffer) {
  GcProtect gp(port, buffer);
  LispObject s = new_stream(istream_type, istream_class, STREAM_INPUT, 0);
  set_input(s, port, ops, buffer);
  return s;
}

LispObject make_output_stream(LispObject port, std::uint32_t ops, LispObject buffer, int kind) {
  GcProtect gp(port, buffer);
  LispObject s = new_stream(ostream_type, ostream_class, kind, 0);
  set_output(s, port, ops, buffer);
  return s;
}

LispObject make_io_stream(LispObject in_port, std::uint32_t in_ops, LispObject in_buffer, LispObject out_port,
                          std::uint32_t out_ops, LispObject out_buffer) {
  GcProtect gp(in_port, in_buffer, out_port, out_buffer);
  LispObject s = new_stream(iostream_type, iostream_class, STREAM_IO, 0);
  set_input(s, in_port, in_ops, in_buffer);
  set_output(s, out_port, out_ops, out_buffer);
  return s;
}

LispObject make_null_stream() { return new_stream(iostream_type, iostream_class, STREAM_IO, STREAM_EOF); }

LispObject make_string_output_stream(std::int32_t size, StringGrowth growth) {
  LispObject sb = make_streambuf(make_dynamic_string(size));
  LispObject s = make_output_stream(NIL, 0, sb, STREAM_OUTPUT);
  if (growth == StringGrowth::Doubling) stream_node(s)->flags |= STREAM_DOUBLING;
  return s;
}

LispObject make_string_input_stream(LispObject string, std::int32_t start, std::int32_t end) {
  std::int32_t length = string_length(string);
  if (start < 0 || start > length) start = 0;
  if (end < 0 || end > length) end = length;
  LispObject sb = make_streambuf(string);
  LispObject s = make_input_stream(NIL, 0, sb);
  streambuf_position(sb) = start;
  streambuf_limit(sb) = end;
  return s;
}

LispObject get_output_stream_string(LispObject s) {
  LispObject sb = stream_node(s)->out_buf;
  return sb != NIL ? streambuf_take(sb) : NIL;
}

// ---- operations ------------------------------------------------------------------------

namespace {

StreamClass& open_class(LispObject s) {
  if (!stream_open_p(s)) lisp_error("stream is closed:", s);
  return class_of(s);
}

}  // namespace

void stream_write_char(LispObject s, int c) { open_class(s).write_char(s, c); }
void stream_write_byte(LispObject s, int b) { open_class(s).write_byte(s, b); }
void stream_write_chars(LispObject s, const char* text, std::size_t n) { open_class(s).write_chars(s, text, n); }
void stream_write_string(LispObject s, LispObject lisp_string) { open_class(s).write_string(s, lisp_string); }
void stream_write_bytes(LispObject s, LispObject string, std::int32_t count, std::int32_t offset) {
  open_class(s).write_bytes(s, string, count, offset);
}
void stream_flush(LispObject s) { open_class(s).flush(s); }
int stream_read_byte(LispObject s) { return open_class(s).read_byte(s); }
int stream_peek(LispObject s, bool skip_white) { return open_class(s).peek(s, skip_white); }
int stream_unread_byte(LispObject s) { return open_class(s).unread_byte(s); }
std::int32_t stream_read_bytes(LispObject s, LispObject string, std::int32_t count, std::int32_t offset) {
  return open_class(s).read_bytes(s, string, count, offset);
}
int stream_last_char(LispObject s) { return stream_node(s)->last_char; }
void stream_close(LispObject s) { class_of(s).close(s); }

// ---- positions -------------------------------------------------------------------------

namespace {

[[noreturn]] void bad_position(const char* qualifier, std::int32_t p) { bad_value(qualifier, make_fixnum(p)); }

void seek_port(LispObject port, std::uint32_t ops, std::int32_t p) {
  GcProtect gp(port);
  if (ops_of(ops).seek(port, p, 0) < 0) lisp_error("seek error:", port);
}

}  // namespace

// With a port, the port offset of the next byte; of a string stream, the
// buffer position.
std::int32_t stream_input_position(LispObject s) {
  open_class(s);
  StreamNode* n = stream_node(s);
  if (n->in_buf == NIL) return n->in_pos;
  std::int32_t pos = streambuf_position(n->in_buf);
  return n->in_port != NIL ? n->in_pos + pos - streambuf_limit(n->in_buf) : pos;
}

std::int32_t stream_output_position(LispObject s) {
  open_class(s);
  StreamNode* n = stream_node(s);
  return n->out_pos + (n->out_buf != NIL ? streambuf_position(n->out_buf) : 0);
}

// A position inside the bytes now buffered only moves the buffer position;
// any other one empties the buffer and seeks the port.  A stream whose end
// of input was seen can read again from its new position.
void set_stream_input_position(LispObject s, std::int32_t p) {
  open_class(s);
  if (p < 0) bad_position("stream position:", p);
  GcProtect gp(s);
  StreamNode* n = stream_node(s);
  LispObject sb = n->in_buf;
  if (n->in_port == NIL) {
    if (sb != NIL) {
      if (p > streambuf_limit(sb)) bad_position("string stream position out of range:", p);
      streambuf_position(sb) = p;
    } else {
      n->in_pos = p;
    }
  } else if (std::int32_t first = n->in_pos - (sb != NIL ? streambuf_limit(sb) : 0);
             sb != NIL && p >= first && p < n->in_pos) {
    streambuf_position(sb) = p - first;
  } else {
    bool shared = n->in_port == n->out_port;
    if (shared) class_of(s).flush(s);
    if (sb != NIL) streambuf_position(sb) = streambuf_limit(sb) = 0;
    seek_port(n->in_port, n->in_ops, p);
    n->in_pos = p;
    if (shared) n->out_pos = p;
  }
  n->flags &= static_cast<std::uint8_t>(~STREAM_EOF);
}

// The output side moves the same way: pending output is written first, and
// a string stream's position stays within its buffer.
void set_stream_output_position(LispObject s, std::int32_t p) {
  open_class(s);
  if (p < 0) bad_position("stream position:", p);
  GcProtect gp(s);
  StreamNode* n = stream_node(s);
  LispObject sb = n->out_buf;
  if (n->out_port != NIL) {
    class_of(s).flush(s);
    seek_port(n->out_port, n->out_ops, p);
    n->out_pos = p;
    if (n->in_port == n->out_port) {
      if (n->in_buf != NIL) streambuf_position(n->in_buf) = streambuf_limit(n->in_buf) = 0;
      n->in_pos = p;
    }
  } else if (sb != NIL) {
    if (p > streambuf_limit(sb)) bad_position("string stream position out of range:", p);
    streambuf_position(sb) = p - n->out_pos;
  } else {
    n->out_pos = p;
  }
}

// ---- designators -----------------------------------------------------------------------

LispObject output_stream_arg(LispObject designator) {
  LispObject s = designator == NIL ? symbol_value(sym_standard_output)
                 : designator == T ? symbol_value(sym_terminal_io)
                                   : designator;
  if (!output_streamp(s)) bad_type("output-streamp:", s);
  open_class(s);
  return s;
}

LispObject input_stream_arg(LispObject designator) {
  LispObject s = designator == NIL ? symbol_value(sym_standard_input)
                 : designator == T ? symbol_value(sym_terminal_io)
                                   : designator;
  if (!input_streamp(s)) bad_type("input-streamp:", s);
  open_class(s);
  return s;
}

LispObject stream_arg(LispObject o) {
  if (!streamp(o)) bad_type("streamp", o);
  open_class(o);
  return o;
}

// ---- standard streams --------------------------------------------------------------------

void point_standard_streams_at_terminal() {
  LispObject terminal = symbol_value(sym_terminal_io);
  for (LispObject sym : {sym_standard_input, sym_standard_output, sym_error_output, sym_debug_io, sym_trace_output})
    symbol_value(sym) = terminal;
}

void stream_startup() {
  constexpr std::int32_t ERROR_MESSAGE_BUFFER = 80;
  symbol_value(sym_err_str_stream) = make_string_output_stream(ERROR_MESSAGE_BUFFER);
  symbol_flags(sym_err_str_stream) |= SYM_PROTECTED;
  symbol_flags(sym_terminal_io) |= SYM_PROTECTED;
  point_standard_streams_at_terminal();
}

// The list may change while a port writes (a collection unlinks dead
// streams), so each stream is protected and its successor read after it.
void resetio() {
  for (LispObject s = stream_list; s != NIL;) {
    GcProtect gp(s);
    StreamNode* n = stream_node(s);
    bool writing = n->kind == STREAM_OUTPUT || n->kind == STREAM_IO || n->kind == STREAM_APPEND;
    if ((n->flags & STREAM_OPEN) && writing) class_of(s).flush(s);
    s = stream_node(s)->next;
  }
}

LispObject first_stream() { return stream_list; }
