// Stream buffers: the streambuf type and pool, the native operations the
// streams use, and the Lisp functions that build and read binary records.
//
// The bytes live in a Lisp string that is replaced by a larger one when it
// fills; the body of a string may move at any allocation (string
// compaction), so byte addresses are fetched afresh after every allocation.
#include "streambuf.h"

#include <cstring>

#include "../dm/dm.h"
#include "../dm/dms.h"
#include "../dm/gc.h"
#include "../fns/llist.h"
#include "../src/err.h"
#include "../src/inisym.h"

LispObject sym_streambuf = NIL;  // filled when the type registry is linked

namespace {

void mark_streambuf(LispObject sb) {
  set_mark(sb);
  mark(streambuf_string(sb));
}

constexpr std::int32_t DEFAULT_SIZE = 1006;  // a string body filling one page
constexpr std::int32_t PUT_GROWTH = 100;     // growth of put-bytes and put-word

std::uint8_t* bytes(LispObject sb) { return reinterpret_cast<std::uint8_t*>(string_chars(streambuf_string(sb))); }

}  // namespace

TypeDescriptor streambuf_type(&sym_streambuf, "streambuf", mark_streambuf, type_of_registered, nullptr, nullptr,
                              nullptr, 0);
FixedPool streambuf_pool(20, &streambuf_type, 40, 80);

bool streambufp(LispObject o) { return heapp(o) && lisp_type_descriptor(o) == &streambuf_type; }

LispObject make_streambuf(LispObject string) {
  GcProtect gp(string);
  LispObject sb = streambuf_pool.alloc();
  streambuf_position(sb) = 0;
  streambuf_limit(sb) = string_length(string);
  streambuf_string(sb) = string;
  return sb;
}

std::int32_t streambuf_growth_size(std::int32_t n) {
  constexpr std::int32_t SMALL = 1000;
  constexpr std::int32_t PAGE_BODY = 18;  // a string page's header
  if (n < SMALL) return n;
  return (n + PAGE_BODY + static_cast<std::int32_t>(PAGE_SIZE) - 1) / static_cast<std::int32_t>(PAGE_SIZE) *
             static_cast<std::int32_t>(PAGE_SIZE) -
         PAGE_BODY;
}

int streambuf_put_char(LispObject sb, int c) {
  std::int32_t pos = streambuf_position(sb);
  std::int32_t room = streambuf_limit(sb) - pos;
  std::uint8_t* b = bytes(sb);
  if (c == '\n') {
    // Room for the pair is asked even when no carriage return is added, so
    // the answer does not depend on the byte before.
    if (room < 2) return -2;
    if (pos == 0 || b[pos - 1] != '\r') b[pos++] = '\r';
    b[pos++] = '\n';
  } else {
    if (room < 1) return -2;
    b[pos++] = static_cast<std::uint8_t>(c);
  }
  streambuf_position(sb) = pos;
  return c & 0xff;
}

void streambuf_grow(LispObject sb, std::int32_t n) {
  GcProtect gp(sb);
  std::int32_t old_length = string_length(streambuf_string(sb));
  LispObject grown = make_dynamic_string(streambuf_growth_size(old_length + n));
  std::memcpy(string_chars(grown), string_chars(streambuf_string(sb)), static_cast<std::size_t>(old_length));
  streambuf_string(sb) = grown;
  streambuf_limit(sb) = string_length(grown);
}

LispObject streambuf_take(LispObject sb) {
  GcProtect gp(sb);
  std::int32_t n = streambuf_position(sb);
  LispObject s = make_dynamic_string(n);
  std::memcpy(string_chars(s), string_chars(streambuf_string(sb)), static_cast<std::size_t>(n));
  streambuf_position(sb) = 0;
  return s;
}

// ---- Lisp functions --------------------------------------------------------------

namespace {

LispObject streambuf_arg(LispObject o) {
  if (!streambufp(o)) bad_type("streambufp", o);
  return o;
}

// The bytes of a buffer that Lisp code is about to change: a literal (a
// static string) lent to the buffer by _streambuf-reset must stay as it is.
LispObject mutable_streambuf_arg(LispObject o) {
  streambuf_arg(o);
  check_string_mutable(streambuf_string(o));
  return o;
}

LispObject optional(int argc, LispObject* argv, int i) { return i < argc ? argv[i] : NIL; }

// An index of width bytes that lies wholly below the limit.
std::int32_t index_arg(LispObject sb, LispObject index, std::int32_t width) {
  std::int32_t i = fixnum_arg(index);
  if (i < 0 || i > streambuf_limit(sb) - width) bad_value("streambuf position:", index);
  return i;
}

void store_word(std::uint8_t* b, std::int32_t at, std::uint32_t w) {
  b[at] = static_cast<std::uint8_t>(w);
  b[at + 1] = static_cast<std::uint8_t>(w >> 8);
}

LispObject lisp_new_streambuf(int argc, LispObject* argv) {
  check_argc(argc, 0, 1);
  LispObject size = optional(argc, argv, 0);
  std::int32_t n = size == NIL ? DEFAULT_SIZE : count_arg(size);
  return make_streambuf(make_dynamic_string(n));
}

LispObject lisp_streambuf_string(LispObject sb) { return streambuf_string(streambuf_arg(sb)); }

LispObject lisp_streambuf_reset(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  LispObject sb = streambuf_arg(argv[0]);
  LispObject string = optional(argc, argv, 1);
  if (string != NIL) {
    if (!stringp(string)) bad_type("stringp", string);
    streambuf_string(sb) = string;
  }
  streambuf_position(sb) = 0;
  streambuf_limit(sb) = string_length(streambuf_string(sb));
  return sb;
}

LispObject lisp_streambuf_position(LispObject sb) { return make_fixnum(streambuf_position(streambuf_arg(sb))); }

LispObject lisp_streambuf_position_set(LispObject sb, LispObject pos) {
  streambuf_position(streambuf_arg(sb)) = index_arg(sb, pos, 1);
  return pos;
}

LispObject lisp_streambuf_byte(LispObject sb, LispObject index) {
  std::int32_t i = index_arg(streambuf_arg(sb), index, 1);
  return make_shortnum(bytes(sb)[i]);
}

LispObject lisp_streambuf_byte_set(LispObject sb, LispObject value, LispObject index) {
  mutable_streambuf_arg(sb);
  std::uint32_t v = static_cast<std::uint32_t>(fixnum_arg(value)) & 0xffu;
  bytes(sb)[index_arg(sb, index, 1)] = static_cast<std::uint8_t>(v);
  return make_shortnum(static_cast<std::int32_t>(v));
}

LispObject lisp_streambuf_word(LispObject sb, LispObject index) {
  std::int32_t i = index_arg(streambuf_arg(sb), index, 2);
  const std::uint8_t* b = bytes(sb);
  return make_shortnum(b[i] | (b[i + 1] << 8));
}

LispObject lisp_streambuf_word_set(LispObject sb, LispObject value, LispObject index) {
  mutable_streambuf_arg(sb);
  std::uint32_t w = static_cast<std::uint32_t>(fixnum_arg(value)) & 0xffffu;
  store_word(bytes(sb), index_arg(sb, index, 2), w);
  return make_shortnum(static_cast<std::int32_t>(w));
}

// Items in order: an integer is a byte to append, nil switches the range
// check off and any other object switches it on.
LispObject lisp_streambuf_put_bytes(int argc, LispObject* argv) {
  check_argc(argc, 1, -1);
  LispObject sb = mutable_streambuf_arg(argv[0]);
  bool check = false;
  LispObject last = NIL;
  for (int i = 1; i < argc; ++i) {
    LispObject item = argv[i];
    if (!fixnump(item)) {
      check = item != NIL;
      continue;
    }
    std::int32_t v = fixnum_value(item);
    if (check && (v < 0 || v > 255)) bad_value("does not fit in byte:", item);
    if (streambuf_position(sb) >= streambuf_limit(sb)) streambuf_grow(sb, PUT_GROWTH);
    bytes(sb)[streambuf_position(sb)++] = static_cast<std::uint8_t>(v);
    last = make_shortnum(v & 0xff);
  }
  return last;
}

LispObject lisp_streambuf_put_word(int argc, LispObject* argv) {
  check_argc(argc, 2, 3);
  LispObject sb = mutable_streambuf_arg(argv[0]);
  std::int32_t v = fixnum_arg(argv[1]);
  if (optional(argc, argv, 2) != NIL && (v < 0 || v > 0xffff)) bad_value("does not fit in word:", argv[1]);
  if (streambuf_limit(sb) - streambuf_position(sb) < 2) streambuf_grow(sb, PUT_GROWTH);
  std::uint8_t* b = bytes(sb);
  for (std::uint8_t byte : {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)})
    if (streambuf_position(sb) < streambuf_limit(sb)) b[streambuf_position(sb)++] = byte;
  return argv[1];
}

LispObject lisp_streambuf_put_string(int argc, LispObject* argv) {
  check_argc(argc, 2, 4);
  LispObject sb = mutable_streambuf_arg(argv[0]);
  LispObject string = argv[1];
  if (!stringp(string)) bad_type("stringp", string);
  std::int32_t length = string_length(string);
  LispObject start_arg = optional(argc, argv, 2);
  std::int32_t start = start_arg == NIL ? 0 : fixnum_arg(start_arg);
  if (start < 0 || start > length) bad_value("string position out of range:", start_arg);
  LispObject count_given = optional(argc, argv, 3);
  std::int32_t n = length - start;
  if (count_given != NIL) {
    std::int32_t count = count_arg(count_given);
    if (count < n) n = count;
  }
  if (streambuf_position(sb) + n > streambuf_limit(sb)) {
    GcProtect gp(string);
    streambuf_grow(sb, n + 1);
  }
  // memmove: the string may be the buffer's own string.
  std::memmove(bytes(sb) + streambuf_position(sb), string_chars(string) + start, static_cast<std::size_t>(n));
  streambuf_position(sb) += n;
  return make_fixnum(n);
}

}  // namespace

LISP_SUBR("new-streambuf", lisp_new_streambuf);
LISP_SUBR("_streambuf-string", lisp_streambuf_string);
LISP_SUBR("_streambuf-reset", lisp_streambuf_reset);
LISP_SUBR("streambuf-position", lisp_streambuf_position);
LISP_SUBR("streambuf-position<-", lisp_streambuf_position_set);
LISP_SUBR("streambuf-byte", lisp_streambuf_byte);
LISP_SUBR("streambuf-byte<-", lisp_streambuf_byte_set);
LISP_SUBR("streambuf-word", lisp_streambuf_word);
LISP_SUBR("streambuf-word<-", lisp_streambuf_word_set);
LISP_SUBR("streambuf-put-bytes", lisp_streambuf_put_bytes);
LISP_SUBR("streambuf-put-word", lisp_streambuf_put_word);
LISP_SUBR("streambuf-put-string", lisp_streambuf_put_string);
