// The host's command line as a Lisp stream: the acport type, whose write
// sends text with ads_printf, and *ACAD-output*, the output stream over it
// that *terminal-io* is from start-up on.
#include <algorithm>
#include <string>

#include "kern/dm/dms.h"
#include "kern/dm/dmx.h"
#include "kern/src/gcprotect.h"
#include "kern/io/stream.h"
#include "kern/io/streambuf.h"
#include "kern/src/inisym.h"
#include "kern/src/symbol.h"
#include "zizezo/ads.h"
#include "zizezo/oxa/adsstatus.h"

DEFSSYM(sym_acad_output, "*ACAD-output*");

namespace {

// The node in the mixed area: its header and the handle of the operations
// streams over it use.
struct AcportNode {
  NodeHeader header;
  std::uint32_t ops;
};
AcportNode* acport_node(LispObject p) { return cage::at<AcportNode>(p); }

// ---- the port operations ------------------------------------------------------------

void acport_destroy(LispObject) {}
std::int32_t acport_read(LispObject, LispObject, std::int32_t, std::int32_t) { return 0; }
std::int32_t acport_seek(LispObject, std::int32_t, int) { return -1; }
std::int32_t acport_position(LispObject) { return -1; }
void acport_close(LispObject) {}

// The host takes the command line's text in pieces of this many characters.
constexpr std::size_t PIECE = 132;

// Before the host's first message there is no command line: the text is
// dropped.  Otherwise it goes out piece by piece, and a piece the host
// refuses ends the write; the answer is the last piece's.
std::int32_t acport_write(LispObject, LispObject string, std::int32_t count, std::int32_t offset) {
  if (!lads_link_check(true)) return 0;
  count = std::clamp(count, 0, std::max(string_length(string) - offset, 0));
  std::string text = host_text(string, count, offset);
  int answer = RTNORM;
  for (std::size_t start = 0; start < text.size(); start += PIECE) {
    answer = ads_printf("%s", text.substr(start, PIECE).c_str());
    if (answer != RTNORM) break;
  }
  return answer;
}

const PortOps acport_ops = {acport_destroy, acport_read, acport_write, acport_seek, acport_position, acport_close};

// The collector's finalizer: the port's destroy operation.
int free_acport(LispObject p) {
  port_ops_by_handle(acport_node(p)->ops)->destroy(p);
  return 1;
}

LispObject sym_acport_type = NIL;

}  // namespace

TypeDescriptor acport_type(&sym_acport_type, "acport", nullptr, type_of_registered, nullptr, nullptr, free_acport, 0);

namespace {

std::uint32_t acport_ops_handle() {
  static const std::uint32_t handle = register_port_ops(&acport_ops);
  return handle;
}

LispObject make_acport() {
  LispObject p = lisp_mixed.allocate_object(sizeof(AcportNode), &acport_type);
  acport_node(p)->ops = acport_ops_handle();
  return p;
}

// The size of the command-line stream's buffer: one piece.
constexpr std::int32_t BUFFER_SIZE = static_cast<std::int32_t>(PIECE);

// Start-up: *ACAD-output* (protected) and *terminal-io* become the stream
// over the command line, and the standard streams follow.  Runs before the
// kernel's stand-in over the prompt line, which then finds the terminal
// made.
void install_command_line_stream() {
  LispObject port = make_acport();
  GcProtect gp(port);
  LispObject buffer = make_streambuf(make_dynamic_string(BUFFER_SIZE));
  LispObject stream = make_output_stream(port, acport_node(port)->ops, buffer, STREAM_OUTPUT);
  symbol_value(sym_acad_output) = stream;
  symbol_flags(sym_acad_output) |= SYM_PROTECTED;
  symbol_value(sym_terminal_io) = stream;
  stream_startup();
}

}  // namespace

INIT_HOOK(120, install_command_line_stream);
