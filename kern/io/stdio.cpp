// Native ports for the standard streams: one over the host's prompt line,
// which *terminal-io* uses until the host bridge installs its command-line
// stream, and one over a file descriptor for the kernel shell.
//
// Streams store a newline as carriage return and newline; both ports hand
// text to a Linux host, so they write a newline alone where a carriage
// return and a newline stand together.
#include <unistd.h>

#include <cerrno>
#include <string>

#include "../dm/dms.h"
#include "../src/gcprotect.h"
#include "../src/err.h"
#include "../src/inisym.h"
#include "../src/symbol.h"
#include "stream.h"
#include "streambuf.h"

std::string host_text(LispObject string, std::int32_t count, std::int32_t offset) {
  const char* chars = string_chars(string) + offset;
  std::string text;
  text.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i)
    if (!(chars[i] == '\r' && i + 1 < count && chars[i + 1] == '\n')) text += chars[i];
  return text;
}

namespace {

void no_port_action(LispObject) {}
std::int32_t no_input(LispObject, LispObject, std::int32_t, std::int32_t) { return 0; }
std::int32_t no_seek(LispObject, std::int32_t, int) { return -1; }
std::int32_t no_position(LispObject) { return -1; }

// ---- the host's prompt line ----------------------------------------------------------

std::int32_t prompt_write(LispObject, LispObject string, std::int32_t count, std::int32_t offset) {
  host_prompt(host_text(string, count, offset).c_str());
  return count;
}

const PortOps host_prompt_port_ops = {no_port_action, no_input, prompt_write, no_seek, no_position, no_port_action};

DEFSSYM(sym_host_prompt_port, ":HOST-PROMPT");  // the port object of that stream

// The buffer size of the host's command-line stream.
constexpr std::int32_t PROMPT_BUFFER = 132;

// Until the host bridge has made *terminal-io* its command-line stream, an
// output stream over the prompt line serves, so that everything written to
// the standard streams still reaches the host.  Hooks of equal priority run
// newest first, so the bridge's hook has run before this one.
void install_prompt_stream() {
  if (symbol_value(sym_terminal_io) == NIL) {
    std::uint32_t ops = register_port_ops(&host_prompt_port_ops);
    LispObject buffer = make_streambuf(make_dynamic_string(PROMPT_BUFFER));
    symbol_value(sym_terminal_io) = make_output_stream(sym_host_prompt_port, ops, buffer, STREAM_OUTPUT);
  }
  if (symbol_value(sym_err_str_stream) == NIL) stream_startup();
}

}  // namespace

INIT_HOOK(120, install_prompt_stream);

// ---- file descriptors ------------------------------------------------------------------------

namespace {

int port_fd(LispObject port) { return shortnum_value(port); }

// One read: a terminal answers a line, a pipe what it holds.
std::int32_t fd_read(LispObject port, LispObject buffer, std::int32_t count, std::int32_t offset) {
  for (;;) {
    ssize_t r = ::read(port_fd(port), string_chars(buffer) + offset, static_cast<std::size_t>(count));
    if (r >= 0) return static_cast<std::int32_t>(r);
    if (errno != EINTR) return 0;
  }
}

// The first failed write on each standard descriptor, as an errno.
int write_errors[3] = {0, 0, 0};

void note_write_error(int fd, int err) {
  if (fd >= 0 && fd < 3 && write_errors[fd] == 0) write_errors[fd] = err;
}

// Text the descriptor refuses has nowhere else to go: it is dropped, and
// the failure is kept for the shell to report when it ends.
std::int32_t fd_write(LispObject port, LispObject string, std::int32_t count, std::int32_t offset) {
  std::string text = host_text(string, count, offset);
  for (std::size_t done = 0; done < text.size();) {
    ssize_t r = ::write(port_fd(port), text.data() + done, text.size() - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      note_write_error(port_fd(port), r < 0 ? errno : ENOSPC);
      break;
    }
    done += static_cast<std::size_t>(r);
  }
  return count;
}

std::int32_t fd_seek(LispObject port, std::int32_t pos, int origin) {
  static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (origin < 0 || origin > 2) return -1;
  off_t r = ::lseek(port_fd(port), pos, whence[origin]);
  return r < 0 || r > INT32_MAX ? -1 : static_cast<std::int32_t>(r);
}

std::int32_t fd_position(LispObject port) { return fd_seek(port, 0, 1); }

constexpr std::int32_t STDIO_BUFFER = 1000;

LispObject new_buffer(bool input) {
  LispObject sb = make_streambuf(make_dynamic_string(STDIO_BUFFER));
  if (input) streambuf_limit(sb) = 0;
  return sb;
}

}  // namespace

// The process's standard descriptors outlive every stream over them: close
// leaves them open.
const PortOps stdio_port_ops = {no_port_action, fd_read, fd_write, fd_seek, fd_position, no_port_action};

std::uint32_t stdio_ops_handle() {
  static const std::uint32_t handle = register_port_ops(&stdio_port_ops);
  return handle;
}

// The port is the descriptor itself, as an integer.
LispObject make_stdio_port(int fd) { return make_shortnum(fd); }

int stdio_write_error(int fd) { return fd >= 0 && fd < 3 ? write_errors[fd] : 0; }

void install_stdio_streams() {
  LispObject previous = symbol_value(sym_terminal_io);
  if (output_streamp(previous) && stream_open_p(previous)) stream_flush(previous);
  std::uint32_t ops = stdio_ops_handle();
  LispObject in = new_buffer(true);
  GcProtect gp(in);
  LispObject out = new_buffer(false);
  GcProtect gp_out(out);
  symbol_value(sym_terminal_io) = make_io_stream(make_stdio_port(0), ops, in, make_stdio_port(1), ops, out);
  point_standard_streams_at_terminal();
  symbol_value(sym_error_output) = make_output_stream(make_stdio_port(2), ops, new_buffer(false), STREAM_OUTPUT);
}
