// The interactive loop.  On a terminal, standard input is read through
// libedit, a line at a time, with history; errors enter the kernel's break
// loop, which reads from the same stream.
#include "oxa/repl.h"

#include <editline/readline.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kern/dm/dms.h"
#include "kern/dm/gc.h"
#include "kern/io/print.h"
#include "kern/io/reader.h"
#include "kern/io/streambuf.h"
#include "kern/io/stream.h"
#include "kern/src/cntx.h"
#include "kern/src/err.h"
#include "kern/src/eval.h"
#include "kern/src/hash.h"
#include "kern/src/inisym.h"
#include "kern/src/symbol.h"

namespace oxa {
namespace {

// ---- a port that reads lines with libedit ----------------------------------

std::string pending;  // the rest of the last line read
bool at_end = false;

std::int32_t edit_read(LispObject, LispObject buffer, std::int32_t count, std::int32_t offset) {
  if (pending.empty() && !at_end) {
    char* line = readline("");
    if (!line) {
      at_end = true;
    } else {
      if (*line) add_history(line);
      pending = line;
      pending += '\n';
      std::free(line);
    }
  }
  std::int32_t n = static_cast<std::int32_t>(std::min<std::size_t>(pending.size(), count));
  std::memcpy(string_chars(buffer) + offset, pending.data(), n);
  pending.erase(0, n);
  return n;
}

const PortOps edit_port_ops = {
    nullptr, edit_read, nullptr, nullptr, nullptr, nullptr,
};

// *terminal-io* and *debug-io* read through libedit; output stays on stdout.
void install_line_editing() {
  std::uint32_t ops = register_port_ops(&edit_port_ops);
  LispObject terminal = symbol_value(sym_terminal_io);
  GcProtect gp(terminal);
  StreamNode* n = stream_node(terminal);
  n->in_port = make_fixnum(0);
  n->in_ops = ops;
}

// ---- errors enter the break loop -------------------------------------------

LispObject break_on_error(int argc, LispObject* argv) {
  if (argc >= 1 && stringp(argv[0])) {
    LispObject out = output_stream_arg(symbol_value(sym_error_output));
    GcProtect gp(out);
    stream_write_chars(out, "\nerror: ", 8);
    stream_write_string(out, argv[0]);
    stream_write_char(out, '\n');
    stream_flush(out);
  }
  return lisp_break(argc, argv);
}

}  // namespace

LISP_SUBR("_oxa-break-on-error", break_on_error);

int run_repl(bool terminal) {
  if (terminal) {
    install_line_editing();
    symbol_value(find_symbol("_%sys-error-hook%")) = symbol_value(find_symbol("_oxa-break-on-error"));
  }
  LispObject marker = make_string_copy("oxa end of input");
  GcProtect gp(marker);
  for (;;) {
    bool done = false;
    run_in_error_context(
        [&]() -> LispObject {
          LispObject io = symbol_value(sym_terminal_io);
          if (terminal) {
            stream_write_chars(io, "> ", 2);
            stream_flush(io);
          }
          LispObject form = read_object(io, false, marker);
          if (form == marker) {
            done = true;
            return NIL;
          }
          GcProtect gf(form);
          LispObject value = eval(form);
          GcProtect gv(value);
          LispObject out = symbol_value(sym_standard_output);
          std::string text = print_to_string(value, true);
          stream_write_chars(out, text.data(), text.size());
          stream_write_char(out, '\n');
          stream_flush(out);
          return NIL;
        },
        NIL);
    if (done) break;
  }
  if (terminal) std::fputc('\n', stdout);
  return 0;
}

}  // namespace oxa
