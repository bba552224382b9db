// The Lisp stream library: string streams, byte and line input, byte and
// word output, the stream predicates and the stream fields.
//
// Every function resolves its stream designator first (nil the standard
// stream, T *terminal-io*), which also refuses a closed stream.
#include <cstring>
#include <string>

#include "../dm/dms.h"
#include "../src/gcprotect.h"
#include "../fns/llist.h"
#include "../fns/lcons.h"
#include "../src/err.h"
#include "../src/inisym.h"
#include "stream.h"
#include "streambuf.h"

namespace {

LispObject optional(int argc, LispObject* argv, int i) { return i < argc ? argv[i] : NIL; }

// A stream whatever its state, for the predicates and close.
LispObject any_stream_arg(LispObject o) {
  if (!streamp(o)) bad_type("streamp", o);
  return o;
}

// ---- string streams ------------------------------------------------------------------

LispObject lisp_make_string_output_stream(int argc, LispObject* argv) {
  check_argc(argc, 0, 1);
  LispObject size = optional(argc, argv, 0);
  return make_string_output_stream(size == NIL ? 1000 : count_arg(size));
}

// A start beyond the string reads from its beginning; an end beyond it is
// its length.
LispObject lisp_make_string_input_stream(int argc, LispObject* argv) {
  check_argc(argc, 1, 3);
  LispObject string = argv[0];
  if (!stringp(string)) bad_type("stringp", string);
  std::int32_t length = string_length(string);
  LispObject start_arg = optional(argc, argv, 1), end_arg = optional(argc, argv, 2);
  std::int32_t start = start_arg == NIL ? 0 : count_arg(start_arg);
  std::int32_t end = end_arg == NIL ? length : count_arg(end_arg);
  return make_string_input_stream(string, start > length ? 0 : start, end > length ? length : end);
}

LispObject lisp_get_output_stream_string(LispObject designator) {
  return get_output_stream_string(output_stream_arg(designator));
}

// ---- input ---------------------------------------------------------------------------

// The optional (stream eof-error-p eof-value) of the read functions.
struct ReadArgs {
  LispObject stream;
  bool eof_error;
  LispObject eof_value;
};

ReadArgs read_args(int argc, LispObject* argv, int first) {
  check_argc(argc, first, first + 3);
  return {input_stream_arg(optional(argc, argv, first)), optional(argc, argv, first + 1) != NIL,
          optional(argc, argv, first + 2)};
}

LispObject end_of_input(const ReadArgs& a) {
  if (a.eof_error) lisp_error("EOF found");
  return a.eof_value;
}

// n bytes as an unsigned little-endian number; false when the input ends
// before the last one.
bool read_little_endian(LispObject s, int n, std::uint32_t& value) {
  value = 0;
  for (int i = 0; i < n; ++i) {
    int b = stream_read_byte(s);
    if (b < 0) return false;
    value |= static_cast<std::uint32_t>(b) << (8 * i);
  }
  return true;
}

LispObject lisp_read_char(int argc, LispObject* argv) {
  ReadArgs a = read_args(argc, argv, 0);
  int b = stream_read_byte(a.stream);
  return b < 0 ? end_of_input(a) : make_shortnum(b);
}

LispObject lisp_read_word(int argc, LispObject* argv) {
  ReadArgs a = read_args(argc, argv, 0);
  std::uint32_t w;
  return read_little_endian(a.stream, 2, w) ? make_shortnum(static_cast<std::int32_t>(w)) : end_of_input(a);
}

LispObject lisp_read_long(int argc, LispObject* argv) {
  ReadArgs a = read_args(argc, argv, 0);
  std::uint32_t w;
  return read_little_endian(a.stream, 4, w) ? make_fixnum(static_cast<std::int32_t>(w)) : end_of_input(a);
}

// A line ends at a newline, at a carriage return and newline, or at a
// carriage return at the end of input; a carriage return before anything
// else is kept with the byte after it.
LispObject lisp_read_line(int argc, LispObject* argv) {
  ReadArgs a = read_args(argc, argv, 0);
  std::string line;
  int c = stream_read_byte(a.stream);
  if (c < 0) return end_of_input(a);
  for (; c >= 0 && c != '\n'; c = stream_read_byte(a.stream)) {
    if (c == '\r') {
      int next = stream_read_byte(a.stream);
      if (next < 0 || next == '\n') break;
      line += '\r';
      c = next;
    }
    line += static_cast<char>(c);
  }
  return make_string_copy(line.data(), static_cast<std::int32_t>(line.size()));
}

// (count [stream]): up to count raw bytes.
LispObject lisp_read_nb(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  std::int32_t count = count_arg(argv[0]);
  LispObject s = input_stream_arg(optional(argc, argv, 1));
  GcProtect gp(s);
  LispObject bytes = make_dynamic_string(count);
  std::int32_t got = stream_read_bytes(s, bytes, count, 0);
  if (got == count) return bytes;
  GcProtect gp_bytes(bytes);
  LispObject shorter = make_dynamic_string(got);
  std::memcpy(string_chars(shorter), string_chars(bytes), static_cast<std::size_t>(got));
  return shorter;
}

// ---- output --------------------------------------------------------------------------

LispObject lisp_write_char(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  std::int32_t code = fixnum_arg(argv[0]);
  if (code < 0 || code > 255) bad_value("character code:", argv[0]);
  stream_write_char(output_stream_arg(optional(argc, argv, 1)), code);
  return argv[0];
}

// The low n bytes of an integer, least significant first, as raw bytes.
LispObject write_little_endian(int argc, LispObject* argv, int n) {
  check_argc(argc, 1, 2);
  std::uint32_t v = static_cast<std::uint32_t>(fixnum_arg(argv[0]));
  LispObject s = output_stream_arg(optional(argc, argv, 1));
  for (int i = 0; i < n; ++i) stream_write_byte(s, static_cast<int>((v >> (8 * i)) & 0xffu));
  return argv[0];
}

LispObject lisp_write_byte(int argc, LispObject* argv) { return write_little_endian(argc, argv, 1); }
LispObject lisp_write_short(int argc, LispObject* argv) { return write_little_endian(argc, argv, 2); }
LispObject lisp_write_long(int argc, LispObject* argv) { return write_little_endian(argc, argv, 4); }

LispObject lisp_write_line(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  LispObject string = argv[0];
  if (!stringp(string)) bad_type("stringp", string);
  LispObject s = output_stream_arg(optional(argc, argv, 1));
  stream_write_string(s, string);
  stream_write_char(s, '\n');
  stream_flush(s);
  return string;
}

// (source [stream [start [count]]]): raw bytes of a string, or of a
// streambuf up to its position.
LispObject lisp_write_nb_str(int argc, LispObject* argv) {
  check_argc(argc, 1, 4);
  LispObject source = argv[0];
  LispObject bytes;
  std::int32_t length;
  if (stringp(source)) {
    bytes = source;
    length = string_length(source);
  } else if (streambufp(source)) {
    bytes = streambuf_string(source);
    length = streambuf_position(source);
  } else {
    bad_type("stringp", source);
  }
  LispObject s = output_stream_arg(optional(argc, argv, 1));
  LispObject start_arg = optional(argc, argv, 2), count_given = optional(argc, argv, 3);
  std::int32_t start = start_arg == NIL ? 0 : count_arg(start_arg);
  if (start > length) start = length;
  std::int32_t count = count_given == NIL ? length - start : count_arg(count_given);
  if (count > length - start) count = length - start;
  stream_write_bytes(s, bytes, count, start);
  return make_fixnum(count);
}

LispObject lisp_force_output(int argc, LispObject* argv) {
  check_argc(argc, 0, 1);
  stream_flush(output_stream_arg(optional(argc, argv, 0)));
  return NIL;
}

LispObject lisp_terpri(int argc, LispObject* argv) {
  check_argc(argc, 0, 1);
  stream_write_char(output_stream_arg(optional(argc, argv, 0)), '\n');
  return NIL;
}

LispObject lisp_fresh_line(int argc, LispObject* argv) {
  check_argc(argc, 0, 1);
  LispObject s = output_stream_arg(optional(argc, argv, 0));
  if (stream_last_char(s) == '\n') return NIL;
  stream_write_char(s, '\n');
  return T;
}

LispObject lisp_resetio() {
  resetio();
  return NIL;
}

// ---- input state ---------------------------------------------------------------------

LispObject lisp_clear_input(int argc, LispObject* argv) {
  check_argc(argc, 0, 1);
  LispObject sb = stream_node(input_stream_arg(optional(argc, argv, 0)))->in_buf;
  if (sb != NIL) streambuf_position(sb) = streambuf_limit(sb) = 0;
  return NIL;
}

LispObject lisp_clear_eof(LispObject s) {
  stream_node(input_stream_arg(s))->flags &= static_cast<std::uint8_t>(~STREAM_EOF);
  return NIL;
}

// ---- predicates ----------------------------------------------------------------------

LispObject lisp_streamp(LispObject o) { return lisp_bool(streamp(o)); }
LispObject lisp_input_streamp(LispObject o) { return lisp_bool(input_streamp(o)); }
LispObject lisp_output_streamp(LispObject o) { return lisp_bool(output_streamp(o)); }
LispObject lisp_stream_null_p(LispObject o) { return lisp_bool(null_streamp(o)); }
LispObject lisp_make_null_stream() { return make_null_stream(); }

LispObject lisp_open_streamp(LispObject s) { return lisp_bool(stream_open_p(any_stream_arg(s))); }
LispObject lisp_close_streamp(LispObject s) { return lisp_bool(!stream_open_p(any_stream_arg(s))); }
LispObject lisp_eof_streamp(LispObject s) { return lisp_bool((stream_node(any_stream_arg(s))->flags & STREAM_EOF) != 0); }

LispObject lisp_readablep(LispObject s) {
  any_stream_arg(s);
  std::int32_t kind = stream_node(s)->kind;
  return lisp_bool(stream_open_p(s) && input_streamp(s) && (kind == STREAM_INPUT || kind == STREAM_IO));
}

LispObject lisp_writablep(LispObject s) {
  any_stream_arg(s);
  std::int32_t kind = stream_node(s)->kind;
  bool writing_kind = kind == STREAM_OUTPUT || kind == STREAM_IO || kind == STREAM_APPEND;
  return lisp_bool(stream_open_p(s) && output_streamp(s) && writing_kind);
}

LispObject lisp_close(LispObject s) {
  stream_close(any_stream_arg(s));
  return T;
}

// ---- fields and positions -------------------------------------------------------------

LispObject lisp_stream_next(LispObject s) { return stream_node(stream_arg(s))->next; }
LispObject lisp_istream_port(LispObject s) { return stream_node(stream_arg(s))->in_port; }
LispObject lisp_ostream_port(LispObject s) { return stream_node(stream_arg(s))->out_port; }
LispObject lisp_istream_buf(LispObject s) { return stream_node(stream_arg(s))->in_buf; }
LispObject lisp_ostream_buf(LispObject s) { return stream_node(stream_arg(s))->out_buf; }
LispObject lisp_ostream_last_char(LispObject s) { return make_shortnum(stream_last_char(stream_arg(s))); }

LispObject lisp_istream_position(LispObject s) { return make_fixnum(stream_input_position(stream_arg(s))); }
LispObject lisp_ostream_position(LispObject s) { return make_fixnum(stream_output_position(stream_arg(s))); }

LispObject lisp_istream_position_set(LispObject s, LispObject p) {
  set_stream_input_position(stream_arg(s), fixnum_arg(p));
  return make_fixnum(stream_input_position(s));
}

LispObject lisp_ostream_position_set(LispObject s, LispObject p) {
  set_stream_output_position(stream_arg(s), fixnum_arg(p));
  return make_fixnum(stream_output_position(s));
}

// The byte offsets of a stream's Lisp-object fields: the ports, the buffers
// and the next stream.
LispObject lisp_stream_lso_list() {
  LispObject list = NIL;
  GcProtect gp(list);
  for (std::uint32_t offset : {40u, 32u, 24u, 16u, 8u}) list = cons(make_shortnum(static_cast<std::int32_t>(offset)), list);
  return list;
}

}  // namespace

LISP_SUBR("make-string-output-stream", lisp_make_string_output_stream);
LISP_SUBR("make-string-input-stream", lisp_make_string_input_stream);
LISP_SUBR("get-output-stream-string", lisp_get_output_stream_string);
LISP_SUBR("read-char", lisp_read_char);
LISP_SUBR("read-word", lisp_read_word);
LISP_SUBR("read-long", lisp_read_long);
LISP_SUBR("read-line", lisp_read_line);
LISP_SUBR("_read-nb", lisp_read_nb);
LISP_SUBR("write-char", lisp_write_char);
LISP_SUBR("write-byte", lisp_write_byte);
LISP_SUBR("write-short", lisp_write_short);
LISP_SUBR("write-long", lisp_write_long);
LISP_SUBR("write-line", lisp_write_line);
LISP_SUBR("_write-nb-str", lisp_write_nb_str);
LISP_SUBR("force-output", lisp_force_output);
LISP_SUBR("terpri", lisp_terpri);
LISP_SUBR("fresh-line", lisp_fresh_line);
LISP_SUBR("resetio", lisp_resetio);
LISP_SUBR("clear-input", lisp_clear_input);
LISP_SUBR("_clear-eof", lisp_clear_eof);
LISP_SUBR("streamp", lisp_streamp);
LISP_SUBR("input-streamp", lisp_input_streamp);
LISP_SUBR("output-streamp", lisp_output_streamp);
LISP_SUBR("stream-null-p", lisp_stream_null_p);
LISP_SUBR("make-null-stream", lisp_make_null_stream);
LISP_SUBR("open-streamp", lisp_open_streamp);
LISP_SUBR("close-streamp", lisp_close_streamp);
LISP_SUBR("eof-streamp", lisp_eof_streamp);
LISP_SUBR("readablep", lisp_readablep);
LISP_SUBR("writablep", lisp_writablep);
LISP_SUBR("close", lisp_close);
LISP_SUBR("_stream-next", lisp_stream_next);
LISP_SUBR("_istream-port", lisp_istream_port);
LISP_SUBR("_ostream-port", lisp_ostream_port);
LISP_SUBR("_istream-buf", lisp_istream_buf);
LISP_SUBR("_ostream-buf", lisp_ostream_buf);
LISP_SUBR("_ostream-last-char", lisp_ostream_last_char);
LISP_SUBR("_istream-position", lisp_istream_position);
LISP_SUBR("_ostream-position", lisp_ostream_position);
LISP_SUBR("_istream-position<-", lisp_istream_position_set);
LISP_SUBR("_ostream-position<-", lisp_ostream_position_set);
LISP_SUBR("_stream-lso-list", lisp_stream_lso_list);
