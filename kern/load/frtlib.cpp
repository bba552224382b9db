// The container functions: `frtlib-id-string`, `frtlib-find-start`,
// `frtlib-get`, `frtlib-list`, and *fexe-filename*.  The layout and the
// walk are frtlibfmt's; this file reads them through Lisp input streams.
#include "frtlib.h"

#include <climits>
#include <cstring>
#include <sys/stat.h>

#include "../dm/dms.h"
#include "../fns/llist.h"
#include "../io/file.h"
#include "../io/stream.h"
#include "../io/streambuf.h"
#include "../src/err.h"
#include "../src/gcprotect.h"
#include "../src/host.h"
#include "../src/inisym.h"
#include "../src/symbol.h"
#include "frtlibfmt.h"

DEFSSYM(sym_fexe_filename, "*fexe-filename*");

namespace {

// ---- bytes from a Lisp stream ------------------------------------------------------

// Reads at absolute offsets of an input stream by setting its position.
// The stream's positions are 32-bit, and a string stream ends at its
// string: an offset beyond either is a short read, not an error.  The
// stream must be protected by the caller.
class StreamSource final : public frtlib::ByteSource {
 public:
  explicit StreamSource(LispObject s) : s_(s) {}

  std::int64_t read_at(std::int64_t offset, std::uint8_t* out, std::int64_t n) override {
    if (!seek(offset)) return 0;
    std::int64_t got = 0;
    for (int b; got < n && (b = stream_read_byte(s_)) >= 0; ++got) out[got] = static_cast<std::uint8_t>(b);
    return got;
  }

  bool seek(std::int64_t offset) {
    if (offset < 0 || offset > INT32_MAX) return false;
    StreamNode* n = stream_node(s_);
    if (n->in_port == NIL && n->in_buf != NIL && offset > streambuf_limit(n->in_buf)) return false;
    set_stream_input_position(s_, static_cast<std::int32_t>(offset));
    return true;
  }

 private:
  LispObject s_;
};

// The container's first entry in stream s of the given size, or -1.
std::int64_t container_start(LispObject s, std::int64_t size) {
  StreamSource in(s);
  return frtlib::find_start(in, size);
}

// ---- the container file ------------------------------------------------------------

LispObject string_arg(LispObject o) {
  if (!stringp(o)) bad_type("stringp", o);
  return o;
}

// The file argument: a string, or nil for *fexe-filename*.
LispObject container_file_arg(LispObject file) {
  return string_arg(file == NIL ? symbol_value(sym_fexe_filename) : file);
}

// The size of the file under an input file stream, from its descriptor, so
// that it is the size of the file being read; -1 when unknown.
std::int64_t open_file_size(LispObject s) {
  struct stat st;
  LispObject port = stream_node(s)->in_port;
  if (!filep(port) || ::fstat(file_node(port)->fd, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

// An input stream on the container file, closed when the scope ends,
// however it ends.
class ContainerFile {
 public:
  explicit ContainerFile(LispObject name) : name_(name), gp_(name_, stream_) {
    stream_ = open_input_file_stream(name_, false);
    size_ = open_file_size(stream_);
    start_ = size_ >= 0 ? container_start(stream_, size_) : -1;
  }
  ~ContainerFile() {
    if (stream_ != NIL) stream_close(stream_);
  }
  ContainerFile(const ContainerFile&) = delete;
  ContainerFile& operator=(const ContainerFile&) = delete;

  bool has_container() const { return start_ >= 0; }
  LispObject stream() const { return stream_; }

  template <class F>
  void walk(F&& visit) {
    if (!has_container()) return;
    StreamSource in(stream_);
    frtlib::walk_entries(in, start_, size_, visit);
  }

  // The entry's content as a new string, nil when the read falls short.
  LispObject content(const frtlib::Entry& e) {
    std::int32_t length = static_cast<std::int32_t>(e.content_length);
    LispObject text = make_dynamic_string(length);
    GcProtect gp(text);
    StreamSource in(stream_);
    if (length > 0 && (!in.seek(e.content_offset) || stream_read_bytes(stream_, text, length, 0) != length))
      return NIL;
    return text;
  }

 private:
  LispObject name_;
  LispObject stream_ = NIL;
  GcProtect<2> gp_;
  std::int64_t start_ = -1;
  std::int64_t size_ = 0;
};

bool same_name(const frtlib::Entry& e, LispObject name) {
  std::int32_t n = string_length(name);
  return n == e.name_length && std::memcmp(e.name, string_chars(name), static_cast<std::size_t>(n)) == 0;
}

}  // namespace

LispObject frtlib_get(LispObject file, std::uint16_t kind, LispObject name) {
  GcProtect gp(name);
  ContainerFile container(container_file_arg(file));
  // A name the layout cannot hold matches no entry.
  if (static_cast<std::size_t>(string_length(name)) > frtlib::MAX_NAME_LENGTH) return NIL;
  LispObject result = NIL;
  GcProtect gp_result(result);
  container.walk([&](const frtlib::Entry& e) {
    if (e.kind != kind || !same_name(e, name)) return true;
    result = container.content(e);
    return false;
  });
  return result;
}

namespace {

// ---- the Lisp functions ------------------------------------------------------------

LispObject lisp_frtlib_id_string() {
  return make_string_copy(frtlib::MAGIC, static_cast<std::int32_t>(sizeof frtlib::MAGIC));
}

LispObject lisp_frtlib_find_start(LispObject stream, LispObject size) {
  if (stream == NIL || size == NIL) return NIL;
  stream = input_stream_arg(stream);
  if (!fixnump(size)) bad_type("fixnump:", size);
  GcProtect gp(stream);
  std::int64_t start = container_start(stream, fixnum_value(size));
  return start >= 0 ? make_fixnum(static_cast<std::int32_t>(start)) : NIL;
}

LispObject lisp_frtlib_get(LispObject file, LispObject kind, LispObject name) {
  container_file_arg(file);
  if (!fixnump(kind)) bad_type("fixnump:", kind);
  if (fixnum_value(kind) < 0) bad_value("non-negative:", kind);
  string_arg(name);
  return frtlib_get(file, static_cast<std::uint16_t>(fixnum_value(kind)), name);
}

// (kind name content-length content-offset)
LispObject entry_description(const frtlib::Entry& e) {
  LispObject name = make_string_copy(e.name, e.name_length);
  GcProtect gp(name);
  LispObject tail = cons(make_fixnum(static_cast<std::int32_t>(e.content_offset)), NIL);
  tail = cons(make_fixnum(static_cast<std::int32_t>(e.content_length)), tail);
  tail = cons(name, tail);
  return cons(make_fixnum(e.kind), tail);
}

LispObject lisp_frtlib_list(int argc, LispObject* argv) {
  check_argc(argc, 0, 1);
  ContainerFile container(container_file_arg(argc == 1 ? argv[0] : NIL));
  ListBuilder entries;
  container.walk([&](const frtlib::Entry& e) {
    LispObject d = entry_description(e);
    GcProtect gp(d);
    entries.add(d);
    return true;
  });
  return entries.finish();
}

// The host's name for this application, as it answers at start-up.
void set_fexe_filename() {
  const char* name = host_application_name();
  symbol_value(sym_fexe_filename) = make_string_copy(name ? name : "");
  symbol_flags(sym_fexe_filename) |= SYM_PROTECTED;
}

}  // namespace

LISP_SUBR("frtlib-id-string", lisp_frtlib_id_string);
LISP_SUBR("frtlib-find-start", lisp_frtlib_find_start);
LISP_SUBR("frtlib-get", lisp_frtlib_get);
LISP_SUBR("frtlib-list", lisp_frtlib_list);

INIT_HOOK(1, set_fexe_filename);
