// `break` and the kernel's break loop.
//
// The loop reads forms from *debug-io*, evaluates them and prints their
// values, each step inside an error context so that an error typed there
// comes back to the loop after its own message.  The commands `cont`,
// `st`, `si` (and end of input) return from `break`; `quit` abandons the
// computation that called `break` as an error would; `reset` returns to
// the outermost context.
#include <cstdio>
#include <cstring>

#include "../dm/gc.h"
#include "../dm/gcfns.h"
#include "../io/file.h"
#include "../io/print.h"
#include "../io/reader.h"
#include "../io/stream.h"
#include "bind.h"
#include "cntx.h"
#include "cons.h"
#include "err.h"
#include "eval.h"
#include "inisym.h"
#include "symbol.h"
#include "valuescope.h"

int break_level = 0;

DEFSSYM(sym_sys_break_hook, "_%sys-break-hook%");
DEFSSYM(sym_break_value, "*break-value*");
DEFSSYM(sym_break_prolog, "*break-prolog*");
DEFSSYM(sym_break_epilog, "*break-epilog*");
DEFSSYM(sym_bt, "bt");
DEFSSYM(sym_st, "st");
DEFSSYM(sym_si, "si");
DEFSSYM(sym_cont, "cont");
DEFSSYM(sym_quit, "quit");
DEFSSYM(sym_reset, "reset");

namespace {

// How a read-eval-print step ended; 0 is the error context's default.
enum BreakCommand : std::int32_t { STEP_FAILED = 0, CMD_CONT = 1, CMD_QUIT = 2, CMD_RESET = 3 };

// ---- *debug-io* ------------------------------------------------------------------

LispObject debug_io() {
  LispObject s = symbol_value(sym_debug_io);
  return streamp(s) && (stream_node(s)->flags & STREAM_OPEN) ? s : NIL;
}

// Without a usable *debug-io* the loop's text goes to the host's command
// line, and reading meets end of input at once.
void debug_write(const char* text) {
  LispObject s = debug_io();
  if (output_streamp(s))
    stream_write_chars(s, text, std::strlen(text));
  else
    host_prompt(text);
}

void debug_flush() {
  LispObject s = debug_io();
  if (output_streamp(s)) stream_flush(s);
}

void debug_print(LispObject v) {
  GcProtect gp(v);
  LispObject s = debug_io();
  if (output_streamp(s)) {
    prin1(v, s);
  } else {
    std::string text = print_to_string(v);
    host_prompt(text.c_str());
  }
}

// Each prompt reads afresh: an end of input met at one level (a terminal's
// end-of-file key) ends that level only, and the level it returns to reads
// on.
LispObject debug_read() {
  LispObject s = debug_io();
  if (!input_streamp(s)) return no_object;
  stream_node(s)->flags &= static_cast<std::uint8_t>(~STREAM_EOF);
  return read_object(s, false, no_object);
}

// ---- the read-eval-print step -------------------------------------------------------

void prompt() {
  char text[32];
  std::snprintf(text, sizeof text, "\n%d> ", break_level);
  debug_write(text);
  resetio();
}

// Reads and evaluates until a command ends the step.
LispObject read_eval_print() {
  for (;;) {
    prompt();
    LispObject form = debug_read();
    if (form == no_object || form == sym_cont) return make_shortnum(CMD_CONT);
    if (form == sym_quit) return make_shortnum(CMD_QUIT);
    if (form == sym_reset) return make_shortnum(CMD_RESET);
    if (form == sym_st || form == sym_si) {
      (form == sym_st ? break_step_flag : break_step_into_flag) = true;
      return make_shortnum(CMD_CONT);
    }
    if (form == sym_bt) {
      if (context_hooks.backtrace) context_hooks.backtrace();
    } else if (form == sym_gc) {
      collect_forced("break-loop");
    } else {
      debug_print(eval(form));
    }
  }
}

// Steps 1 to 7 of the loop; answers the command that ended it.
BreakCommand run_loop(LispObject v) {
  GcProtect gp(v);
  resetio();
  console_interrupt_flag = 0;
  ValueScope level(break_level, break_level + 1);  // the loop's level for its whole life
  save_registers();
  BreakCommand command;
  {
    BindScope scope;
    bind(sym_break_value, v);
    bind(sym_global_lexical_env, env_chain);
    call_hook(sym_break_prolog, {make_shortnum(break_level)});
    debug_write("\nEntering break loop");
    do {
      command = static_cast<BreakCommand>(shortnum_value(run_in_error_context(read_eval_print, make_shortnum(0))));
    } while (command == STEP_FAILED);
    if (command == CMD_CONT) {
      if (!break_step_flag && !break_step_into_flag) debug_write("Continue... ");
    } else {
      debug_write(command == CMD_QUIT ? "Break loop exit" : "Back to top level");
    }
    debug_flush();
    call_hook(sym_break_epilog, {lisp_bool(command == CMD_RESET)});
  }
  restore_registers();
  return command;
}

}  // namespace

void break_loop(LispObject v) {
  BreakCommand command = run_loop(v);
  if (command == CMD_QUIT) jump_to_error_context();
  if (command == CMD_RESET) jump_to_outermost();
}

LispObject lisp_break(int argc, LispObject* argv) {
  BindScope scope;
  trace_mark_push(kw_break_call, NIL);
  bind(sym_global_lexical_env, env_chain);
  LispObject result = NIL;
  GcProtect gp(result);
  if (functionp(symbol_value(sym_sys_break_hook))) {
    result = apply(symbol_value(sym_sys_break_hook), argc, argv);
  } else {
    for (int i = argc - 1; i >= 0; --i) result = cons(argv[i], result);
    break_loop(result);
    result = NIL;
  }
  unbind_to(scope.depth());
  trace_mark_pop();
  return result;
}

LISP_SUBR("break", lisp_break);
