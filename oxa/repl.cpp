// The interactive loop.  On a terminal, standard input is read through
// libedit, a line at a time, with history; errors enter the kernel's break
// loop, which reads from the same stream.
#include "oxa/repl.h"

#include <histedit.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kern/dm/dms.h"
#include "kern/src/gcprotect.h"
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
#include "zizezo/ads.h"

namespace oxa {
namespace {

// ---- a port that reads lines with libedit ----------------------------------

constexpr int HISTORY_SIZE = 500;
// Of a line that runs on without a newline only this much is kept: a prompt
// is shorter.
constexpr std::size_t LINE_TAIL_MAX = 256;

EditLine* editor = nullptr;
History* history_list = nullptr;
bool line_cancelled = false;

std::string pending;    // the rest of the last line read
std::string line_tail;  // what the terminal shows since its last newline: the prompt

// The prompts are written by the loops themselves, through the stream.
const char* no_prompt(EditLine*) { return ""; }

// Ctrl-C while a line is edited.  The terminal sends no interrupt then (its
// interrupt character is off while libedit edits): it is a key like any
// other, so that nothing is lost between libedit's reads.
unsigned char cancel_line(EditLine*, int) {
  line_cancelled = true;
  return CC_NEWLINE;
}

void open_editor() {
  editor = el_init("oxa", stdin, stdout, stderr);
  history_list = history_init();
  HistEvent event;
  history(history_list, &event, H_SETSIZE, HISTORY_SIZE);
  el_set(editor, EL_EDITOR, "emacs");
  el_set(editor, EL_SIGNAL, 1);  // a signal while editing puts the terminal back first
  el_set(editor, EL_PROMPT, no_prompt);
  el_set(editor, EL_HIST, history, history_list);
  el_source(editor, nullptr);  // the user's ~/.editrc
  el_set(editor, EL_SETTY, "-d", "-intr", nullptr);
  // The wide form takes the names as they are; the narrow one copies them
  // and never frees the copies.
  el_wset(editor, EL_ADDFN, L"oxa-cancel-line", L"Give up the line being typed", cancel_line);
  el_set(editor, EL_BIND, "^C", "oxa-cancel-line", nullptr);
}

void close_editor() {
  if (editor) el_end(editor);
  if (history_list) history_end(history_list);
  editor = nullptr;
  history_list = nullptr;
}

// Output to the terminal goes out as through the standard port; the text
// after its last newline is kept, so that a cancelled line can show its
// prompt again.
std::int32_t edit_write(LispObject port, LispObject string, std::int32_t count, std::int32_t offset) {
  const char* chars = string_chars(string) + offset;
  const char* end = chars + count;
  const char* newline = static_cast<const char*>(memrchr(chars, '\n', static_cast<std::size_t>(count)));
  if (newline)
    line_tail.assign(newline + 1, end);
  else
    line_tail.append(chars, end);
  if (line_tail.size() > LINE_TAIL_MAX) line_tail.erase(0, line_tail.size() - LINE_TAIL_MAX);
  return stdio_port_ops.write(port, string, count, offset);
}

// Shows the prompt again on a new line, below a line given up.
void prompt_again() {
  std::fputs("\n", stdout);
  std::fputs(line_tail.c_str(), stdout);
  std::fflush(stdout);
}

// Reads a line into pending; false at end of input (the end-of-file key on
// an empty line), which ends the current read only: the next read asks for
// a line again.  A cancelled line is given up, and the prompt shown again
// below it.  An interrupt signal sent while a line is edited (not from the
// keyboard, whose interrupt key cancels the line) ends libedit's read: it
// cancels the line too.  One that was pending before the line was asked for
// belonged to an evaluation that has ended, and is dropped.
bool read_line() {
  ads_usrbrk();
  for (;;) {
    line_cancelled = false;
    int count = 0;
    const char* line = el_gets(editor, &count);
    if (!line || count <= 0) {
      if (!ads_usrbrk()) return false;
      line_cancelled = true;
    }
    if (line_cancelled) {
      prompt_again();
      continue;
    }
    pending.assign(line, static_cast<std::size_t>(count));
    if (pending.back() != '\n') pending += '\n';
    if (pending.size() > 1) {
      HistEvent event;
      history(history_list, &event, H_ENTER, pending.substr(0, pending.size() - 1).c_str());
    }
    return true;
  }
}

std::int32_t edit_read(LispObject, LispObject buffer, std::int32_t count, std::int32_t offset) {
  if (pending.empty() && !read_line()) return 0;
  std::int32_t n = static_cast<std::int32_t>(std::min<std::size_t>(pending.size(), count));
  std::memcpy(string_chars(buffer) + offset, pending.data(), n);
  pending.erase(0, n);
  return n;
}

const PortOps edit_port_ops = {
    stdio_port_ops.destroy, edit_read, edit_write, stdio_port_ops.seek, stdio_port_ops.position, stdio_port_ops.close,
};

// *terminal-io* and *debug-io* read through libedit and write to standard
// output through the port above.
void install_line_editing() {
  std::uint32_t ops = register_port_ops(&edit_port_ops);
  LispObject terminal = symbol_value(sym_terminal_io);
  GcProtect gp(terminal);
  StreamNode* n = stream_node(terminal);
  n->in_port = make_fixnum(0);
  n->in_ops = ops;
  n->out_ops = ops;
}

// An end of input typed in a break loop ended that loop only: the top level
// asks for a line again.
void forget_end_of_input(LispObject stream) { stream_node(stream)->flags &= static_cast<std::uint8_t>(~STREAM_EOF); }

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
  // Closed however the loop ends, (exit) included.
  struct EditorScope {
    bool open;
    ~EditorScope() {
      if (open) close_editor();
    }
  } scope{terminal};
  if (terminal) {
    open_editor();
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
            forget_end_of_input(io);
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
