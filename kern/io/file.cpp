// The file object and the file port: a "file" names a host file and holds
// its descriptor; file streams hold it as their port and move bytes through
// the port operations below.
#include "file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "../dm/dms.h"
#include "../dm/dmx.h"
#include "../dm/gc.h"
#include "../src/err.h"
#include "../src/inisym.h"
#include "../src/symbol.h"
#include "print.h"
#include "stream.h"
#include "streambuf.h"

LispObject sym_file = NIL;  // filled when the type registry is linked
DEFSSYM(sym_file_error, "*file-error*");

namespace {

constexpr const char* FILE_SOURCE = "KERN\\IO\\FILE";
constexpr int BAD_MODE_LINE = 148;  // the line the assertion names

// The host transfers at most this many bytes per call, as the original
// 16-bit-count interface did; larger transfers go in pieces.
constexpr std::int32_t IO_PIECE = 32767;
constexpr std::int32_t FILE_BUFFER_SIZE = 1000;

void mark_file(LispObject f) {
  set_mark(f);
  mark(file_node(f)->name);
}

// "#<file @xxxxxxxx "name">"; the address part is left out under %al-print%.
void print_file(LispObject f, Printer& p) {
  GcProtect gp(f);  // printing the type symbol may allocate
  p.write("#<");
  print_object_header(f, p);
  if (file_node(f)->name != NIL) {
    p.write(" ");
    p.print(file_node(f)->name);
  }
  p.write(">");
}

void close_descriptor(LispObject f) {
  FileNode* n = file_node(f);
  if (n->fd == -1) return;
  ::close(n->fd);
  n->fd = -1;
}

// The collector frees an unreachable file: its descriptor goes back to the host.
int free_file(LispObject f) {
  close_descriptor(f);
  return 1;
}

}  // namespace

TypeDescriptor file_type(&sym_file, "file", mark_file, type_of_registered, print_file, nullptr, free_file, 0);

bool filep(LispObject o) { return heapp(o) && lisp_type_descriptor(o) == &file_type; }

LispObject file_arg(LispObject o) {
  if (!filep(o)) bad_type("filep", o);
  return o;
}

bool file_open_p(LispObject f) { return file_node(f)->fd != -1; }

void set_file_error(int err) { symbol_value(sym_file_error) = make_fixnum(err); }

// ---- the file port -------------------------------------------------------------

namespace {

// A failed transfer: the file is closed and the error signalled with it.
[[noreturn]] void transfer_failed(LispObject f, int err, const char* msg) {
  close_descriptor(f);
  set_file_error(err);
  lisp_error(msg, f);
}

// Reads up to count bytes into buffer[offset ..] in pieces, stopping at the
// first short piece; answers the number read, 0 at end of file.
std::int32_t port_read(LispObject f, LispObject buffer, std::int32_t count, std::int32_t offset) {
  std::int32_t done = 0;
  while (done < count) {
    std::int32_t piece = std::min(count - done, IO_PIECE);
    ssize_t r = ::read(file_node(f)->fd, string_chars(buffer) + offset + done, static_cast<std::size_t>(piece));
    if (r < 0) {
      if (errno == EINTR) continue;
      transfer_failed(f, errno, "read error:");
    }
    done += static_cast<std::int32_t>(r);
    if (r < piece) break;
  }
  return done;
}

// Writes string[offset .. offset+count-1].  A partial write (a signal, a
// pipe) continues with the rest; a write the host refuses closes the file
// and signals, so a failed write never reports success.
std::int32_t port_write(LispObject f, LispObject string, std::int32_t count, std::int32_t offset) {
  std::int32_t done = 0;
  while (done < count) {
    std::int32_t piece = std::min(count - done, IO_PIECE);
    ssize_t r = ::write(file_node(f)->fd, string_chars(string) + offset + done, static_cast<std::size_t>(piece));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      int err = r < 0 ? errno : ENOSPC;
      // The collector flushing a dropped stream cannot take an error jump:
      // the file is closed and *file-error* tells what was lost.
      if (gc_in_progress()) {
        close_descriptor(f);
        set_file_error(err);
        return done;
      }
      transfer_failed(f, err, "write error:");
    }
    done += static_cast<std::int32_t>(r);
  }
  return done;
}

// Moves the host position (origin 0 start, 1 current, 2 end); the file stays
// open when this fails.
std::int32_t port_seek(LispObject f, std::int32_t pos, int origin) {
  static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  off_t r = origin >= 0 && origin <= 2 ? ::lseek(file_node(f)->fd, pos, whence[origin]) : (errno = EINVAL, -1);
  if (r > INT32_MAX) errno = EOVERFLOW;
  if (r < 0 || r > INT32_MAX) {
    set_file_error(errno);
    lisp_error("seek error:", f);
  }
  return static_cast<std::int32_t>(r);
}

// Streams keep their own positions.
std::int32_t port_position(LispObject) { return -1; }

const PortOps file_port_ops = {close_descriptor, port_read, port_write, port_seek, port_position, close_descriptor};

}  // namespace

std::uint32_t file_ops_handle() {
  static const std::uint32_t handle = register_port_ops(&file_port_ops);
  return handle;
}

// ---- opening ---------------------------------------------------------------------

namespace {

int open_flags(std::int32_t mode) {
  switch (mode) {
    case FILE_INPUT: return O_RDONLY;
    case FILE_OUTPUT: return O_WRONLY | O_CREAT | O_TRUNC;
    case FILE_APPEND: return O_WRONLY | O_CREAT | O_APPEND;
    case FILE_IO: return O_RDWR | O_CREAT;
    default: assert_failed("bad mode", FILE_SOURCE, BAD_MODE_LINE);
  }
}

// Opens the host file; answers the descriptor or -1 with errno set.  A
// directory opens on Linux but is no file to read: it is refused here, as
// the system of the original refuses it.  Descriptors are not inherited by
// the subprocesses of `shell`.
int host_open(LispObject name, std::int32_t mode) {
  int flags = open_flags(mode) | O_CLOEXEC;
  std::string host;
  if (!host_file_name(name, host)) return -1;
  int fd;
  do {
    fd = ::open(host.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

}  // namespace

LispObject make_file_object(LispObject name, std::int32_t mode, bool no_error) {
  open_flags(mode);  // the mode check comes first
  GcProtect gp(name);
  LispObject f = lisp_mixed.allocate_object(sizeof(FileNode), &file_type);
  FileNode* n = file_node(f);
  n->ops = file_ops_handle();
  n->name = name;
  n->fd = -1;
  n->mode = mode;
  if (!stringp(name)) return f;
  int fd = host_open(name, mode);
  if (fd < 0) {
    set_file_error(errno);
    if (!no_error) lisp_error_text("open file error:", std::string(string_chars(name), string_length(name)).c_str());
    return f;
  }
  file_node(f)->fd = fd;
  return f;
}

namespace {

// A new stream buffer over a fresh string; an input buffer starts empty.
LispObject new_buffer(bool input) {
  LispObject sb = make_streambuf(make_dynamic_string(FILE_BUFFER_SIZE));
  if (input) streambuf_limit(sb) = 0;
  return sb;
}

}  // namespace

// The stream of an open file object: input, output (kind 1 or 8) or both.
LispObject make_file_stream(LispObject f) {
  GcProtect gp(f);
  std::int32_t mode = file_node(f)->mode;
  std::uint32_t ops = file_node(f)->ops;
  if (mode == FILE_INPUT) return make_input_stream(f, ops, new_buffer(true));
  LispObject out = new_buffer(false);
  if (mode != FILE_IO) return make_output_stream(f, ops, out, mode);
  GcProtect gp_out(out);
  LispObject in = new_buffer(true);
  return make_io_stream(f, ops, in, f, ops, out);
}

namespace {

LispObject open_file_stream(LispObject name, std::int32_t mode, bool no_error) {
  LispObject f = make_file_object(name, mode, no_error);
  return file_open_p(f) ? make_file_stream(f) : NIL;
}

}  // namespace

LispObject open_input_file_stream(LispObject name, bool no_error) { return open_file_stream(name, FILE_INPUT, no_error); }
LispObject open_io_file_stream(LispObject name, bool no_error) { return open_file_stream(name, FILE_IO, no_error); }

// ---- start-up ----------------------------------------------------------------------

namespace {

void init_file_module() {
  set_file_error(0);
  symbol_flags(sym_terminal_io) |= SYM_PROTECTED;
}
INIT_HOOK(100, init_file_module);

// ---- Lisp functions on file objects ----------------------------------------------

LispObject lisp_file_filename(LispObject f) { return file_node(file_arg(f))->name; }

LispObject lisp_file_id(LispObject f) {
  std::int32_t fd = file_node(file_arg(f))->fd;
  return fd == -1 ? NIL : make_fixnum(fd);
}

LispObject lisp_file_mode(LispObject f) {
  switch (file_node(file_arg(f))->mode) {
    case FILE_INPUT: return kw_input;
    case FILE_OUTPUT: return kw_output;
    case FILE_IO: return kw_io;
    case FILE_APPEND: return kw_append;
    default: return NIL;
  }
}

}  // namespace

LISP_SUBR("_file-filename", lisp_file_filename);
LISP_SUBR("_file-id", lisp_file_id);
LISP_SUBR("_file-mode", lisp_file_mode);
