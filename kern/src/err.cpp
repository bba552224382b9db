// Signalling, the error dispatcher, assertion failures, hard errors, the
// keyboard break and the kernel's message output.
//
// A message is composed piece by piece in the error message buffer (the
// string output stream in `err_str_stream`), then dispatched: reported
// through `_%sys-error-hook%` (or printed on *error-output*) and followed by
// a jump to the innermost open error context.  No signal returns.
#include "err.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "../dm/dms.h"
#include "../dm/gc.h"
#include "../io/file.h"
#include "../io/print.h"
#include "../io/reader.h"
#include "../io/stream.h"
#include "../io/streambuf.h"
#include "bind.h"
#include "cntx.h"
#include "eval.h"
#include "hash.h"
#include "inisym.h"
#include "stack.h"
#include "symbol.h"
#include "valuescope.h"

bool kernel_init_in_progress = true;
bool hard_error_in_progress = false;
bool break_step_flag = false;
bool break_step_into_flag = false;

DEFSSYM(sym_sys_error_hook, "_%sys-error-hook%");
DEFSSYM(sym_kbd_break_hook, "_%kbd-break-hook%");
DEFSSYM(sym_break, "*break*");  // for the run-time library's error hook; the kernel never reads it
DEFSSYM(sym_error_marks_trace, "*error-marks-trace*");
DEFSSYM(sym_error_trace_stack, "*error-trace-stack*");
DEFSSYM(kw_error_break, ":ERROR-BREAK");
DEFSSYM(kw_hard_error, ":HARD-ERROR");
DEFSSYM(kw_kbd_break, ":KBD-BREAK");
DEFSSYM(kw_break_call, ":BREAK-CALL");

namespace {

constexpr std::int32_t MESSAGE_LIMIT = 1000;
constexpr const char* TRUNCATED = "...\nerror msg too long, truncated";
// How deep an object in a message is printed; its deeper parts show as
// they do at the depth of *print-level*.
constexpr int CULPRIT_DEPTH = 100;

std::string last_message;
bool exiting_reported = false;

struct PendingAssert {
  const char* expr;
  const char* source;
  int line;
} pending_assert = {nullptr, nullptr, 0};

[[noreturn]] void dispatch();

// ---- the error message buffer --------------------------------------------------

bool open_stream_p(LispObject s) { return streamp(s) && (stream_node(s)->flags & STREAM_OPEN) != 0; }

// The buffer stream when err_str_stream holds an open string output stream.
LispObject buffer_stream() {
  LispObject s = sym_err_str_stream != NIL ? symbol_value(sym_err_str_stream) : NIL;
  if (!output_streamp(s) || !open_stream_p(s)) return NIL;
  StreamNode* n = stream_node(s);
  return n->out_port == NIL && n->out_buf != NIL ? s : NIL;
}

std::int32_t& buffered_count(LispObject s) { return streambuf_position(stream_node(s)->out_buf); }

// Bytes go in unchanged: the message is exactly the text composed.
void put_raw(LispObject s, const char* text, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) stream_write_byte(s, static_cast<unsigned char>(text[i]));
}

// The buffer has gone: a fresh one says so, and that is the message.
[[noreturn]] void message_lost() {
  LispObject s = make_string_output_stream(500);
  symbol_value(sym_err_str_stream) = s;
  const char* text = "sorry, error message lost";
  put_raw(s, text, std::strlen(text));
  dispatch();
}

// The length rule: a buffer holding more than the limit is cut back to it
// and ends in the truncation note.  Cutting a truncated message again gives
// the same text.  Answers whether it cut.
bool truncate_overlong(LispObject s) {
  if (buffered_count(s) <= MESSAGE_LIMIT) return false;
  buffered_count(s) = MESSAGE_LIMIT;
  put_raw(s, TRUNCATED, std::strlen(TRUNCATED));
  return true;
}

// One piece of the message.  During start-up pieces go straight to the
// host's command line.
void piece(const char* text, std::size_t n) {
  if (kernel_init_in_progress) {
    host_prompt(std::string(text, n).c_str());
    return;
  }
  LispObject s = buffer_stream();
  if (s == NIL) message_lost();
  GcProtect gp(s);
  if (truncate_overlong(s)) dispatch();  // the rest of the message is dropped
  put_raw(s, text, n);
}

void piece(const char* text) { piece(text, std::strlen(text)); }
void separator() { piece(" ", 1); }

// A Lisp string's characters may move at the next allocation: copy first.
void string_piece(LispObject str) {
  std::string text(string_chars(str), static_cast<std::size_t>(string_length(str)));
  piece(text.data(), text.size());
}

// The object is printed only as far as the message can show it: one
// character past the room left in the buffer, so that the length rule
// still sees the message run over, and no deeper than CULPRIT_DEPTH.  A
// circular or deeply nested object so costs no more than a short one.
void object_piece(LispObject o) {
  if (kernel_init_in_progress) {
    host_prompt("Error while init in progress");
    return;
  }
  LispObject s = buffer_stream();
  if (s == NIL) message_lost();
  std::int32_t room = std::max<std::int32_t>(MESSAGE_LIMIT - buffered_count(s), 0) + 1;
  std::string text = print_to_string(o, true, {static_cast<std::size_t>(room), CULPRIT_DEPTH});
  piece(text.data(), text.size());
}

// Takes the message out of the buffer (as a new string) and empties it;
// nil when the buffer is gone.  A last piece that ran over the limit is cut
// here, so no message is longer than the limit and its note.
LispObject take_message() {
  LispObject s = buffer_stream();
  if (s == NIL) return NIL;
  GcProtect gp(s);
  truncate_overlong(s);
  return get_output_stream_string(s);
}

void clear_error_buffer() {
  LispObject s = buffer_stream();
  if (s != NIL) buffered_count(s) = 0;
}

// ---- the error path ------------------------------------------------------------------

void begin_signal() {
  if (value_stack != NIL) stack_write_back(value_stack);
  gc_nomark_age = -1;
}

void clear_step_request() {
  if (context_hooks.clear_step_request) context_hooks.clear_step_request();
}

// Step 6 of the dispatch and step 5 of a hard error.
void reset_interaction_state() {
  reader_reset();
  break_step_flag = false;
  break_step_into_flag = false;
  console_interrupt_flag = 0;
}

// *error-trace-stack*, when it holds a stack, receives a copy of the trace
// stack for a post-mortem backtrace.
void copy_trace_stack() {
  LispObject target = symbol_value(sym_error_trace_stack);
  if (!stackp(target)) return;
  stack_empty(target);
  if (context_hooks.trace_stack && *context_hooks.trace_stack != NIL)
    stack_copy_into(*context_hooks.trace_stack, target);
}

// Set while the plain report is written and the streams are flushed.  An
// error raised there (a stream that cannot be written, or whose words were
// written over) would raise itself again in its own report without end; it
// is shown on the host's command line instead, and its report and flush are
// not tried.
bool writing_report = false;

// The hook runs with its own variable bound to nil, so that an error inside
// it is reported plainly instead of calling the failing hook again.
void report(LispObject m) {
  if (functionp(symbol_value(sym_sys_error_hook))) {
    BindScope scope;
    bind(sym_global_lexical_env, env_chain);
    call_hook(sym_sys_error_hook, {m});
    return;
  }
  ValueScope writing(writing_report, true);
  msg_text("\nerror: ");
  msg_string(m);
  msg_text(" ");
  msg_text("\n");
}

void report_on_host(LispObject m) {
  host_prompt("\nerror: ");
  host_prompt(string_chars(m));
  host_prompt("\n");
}

void dispatch() {
  clear_step_request();
  if (kernel_init_in_progress) {
    if (!exiting_reported) host_prompt(" ... exiting\n");
    exiting_reported = true;
    exit_unwind();
  }
  gc_nomark_age = -1;
  LispObject m = take_message();
  GcProtect gp(m);
  if (!stringp(m)) {
    host_prompt("INTERNAL error in FAIL\nmessage lost, reset to top");
    jump_to_outermost();
  }
  last_message.assign(string_chars(m), static_cast<std::size_t>(string_length(m)));
  trace_mark_push(kw_error_break, symbol_value(sym_error_marks_trace) != NIL ? m : NIL);
  copy_trace_stack();
  reset_interaction_state();
  if (writing_report) {
    report_on_host(m);
    jump_to_error_context();
  }
  report(m);
  {
    ValueScope writing(writing_report, true);
    resetio();
  }
  jump_to_error_context();
}

// ---- message output --------------------------------------------------------------

LispObject message_stream(MsgStream s) {
  if (kernel_init_in_progress) return NIL;
  LispObject sym = s == MsgStream::ErrorOutput ? sym_error_output : sym_terminal_io;
  LispObject v = sym != NIL ? symbol_value(sym) : NIL;
  return output_streamp(v) && open_stream_p(v) ? v : NIL;
}

void write_flushed(LispObject stream, const char* text, std::size_t n) {
  GcProtect gp(stream);
  stream_write_chars(stream, text, n);
  stream_flush(stream);
}

}  // namespace

// ---- signalling ----------------------------------------------------------------------

void lisp_error(const char* msg) {
  begin_signal();
  piece(msg);
  dispatch();
}

void lisp_error(const char* msg, LispObject obj) {
  GcProtect gp(obj);
  begin_signal();
  piece(msg);
  separator();
  object_piece(obj);
  dispatch();
}

void lisp_error(const char* msg, LispObject a, LispObject b) {
  GcProtect gp(a, b);
  begin_signal();
  piece(msg);
  separator();
  object_piece(a);
  separator();
  object_piece(b);
  dispatch();
}

void lisp_error(const char* msg, const char* qualifier, LispObject obj) {
  GcProtect gp(obj);
  begin_signal();
  piece(msg);
  separator();
  piece(qualifier);
  separator();
  object_piece(obj);
  dispatch();
}

void lisp_error_text(const char* msg, const char* text) {
  begin_signal();
  piece(msg);
  separator();
  piece(text);
  dispatch();
}

void lisp_error_char(const char* msg, int ch) {
  char text[2] = {static_cast<char>(ch), 0};
  lisp_error_text(msg, text);
}

void bad_type(const char* qualifier, LispObject o) { lisp_error("bad argument type:", qualifier, o); }
void bad_value(const char* qualifier, LispObject o) { lisp_error("bad argument value:", qualifier, o); }
void bad_value(LispObject o) { lisp_error("bad argument value:", o); }
void too_few_arguments() { lisp_error("too few arguments"); }
void too_many_arguments() { lisp_error("too many arguments"); }

void check_argc(int argc, int lo, int hi) {
  if (argc < lo) too_few_arguments();
  if (hi >= 0 && argc > hi) too_many_arguments();
}

const std::string& last_error_message() { return last_message; }

// ---- keyword arguments -------------------------------------------------------------

int keyword_arg_check(const char* context, LispObject k, std::initializer_list<LispObject> valid) {
  if (!symbolp(k) || !keyword_name_p(k)) bad_type("keywordp", k);
  int i = 0;
  for (LispObject w : valid) {
    if (w == k) return i;
    ++i;
  }
  std::string text = "<";
  text += symbol_name_chars(k);
  text += ">: invalid keyword";
  if (context) {
    text += " for ";
    text += context;
  }
  const char* sep = ", valids are: ";
  for (LispObject w : valid) {
    text += sep;
    text += symbol_name_chars(w);
    sep = ", ";
  }
  lisp_error(text.c_str());
}

// ---- assertions --------------------------------------------------------------------

void assert_failed(const char* expr, const char* source, int line) {
  char head[512];
  std::snprintf(head, sizeof head, "Assert failed in file %s, line %d:\r\n%s\r\n", source, line, expr);
  host_prompt(head);
  host_prompt("*** OXA: last error can be FATAL ***");
  lisp_error(head);
}

void defer_assert_failure(const char* expr, const char* source, int line) {
  if (!pending_assert.expr) pending_assert = {expr, source, line};
}

void raise_deferred_assert_failure() {
  if (!pending_assert.expr) return;
  PendingAssert a = pending_assert;
  pending_assert = {nullptr, nullptr, 0};
  assert_failed(a.expr, a.source, a.line);
}

// ---- hard errors and the exit ------------------------------------------------------

void hard_error(const char* msg, const char* detail, bool simulated) {
  if (!simulated) hard_error_in_progress = true;
  if (kernel_init_in_progress) {
    host_prompt("\n");
    host_prompt("*** hard error while init:\n");
    host_prompt(msg);
    if (detail) {
      host_prompt(" ");
      host_prompt(detail);
    }
    host_prompt("\n");
    exit_unwind();
  }
  gc_nomark_age = -1;
  clear_step_request();
  if (value_stack != NIL) stack_write_back(value_stack);
  host_prompt("*** HARD ERROR occured");
  host_prompt(" ***\n");
  host_prompt(msg);
  if (detail) {
    host_prompt(" ");
    host_prompt(detail);
  }
  if (stackp(symbol_value(sym_error_trace_stack))) {
    std::string text = msg;
    if (detail) text = text + " " + detail;
    trace_mark_push(kw_hard_error, make_string_copy(text.c_str()));
    copy_trace_stack();
  }
  reset_interaction_state();
  clear_error_buffer();
  jump_to_outermost();
}

int exit_status = 0;

void exit_unwind(int status) {
  exit_status = status;
  throw EXIT_UNWIND;
}

void exit_unwind() { exit_unwind(EXIT_UNWIND_FAILURE); }

void fatal_stop() { exit_unwind(); }

// ---- registers around hooks --------------------------------------------------------

void save_registers() {
  stack_push(value_stack, global_arg_regs[0]);
  stack_push(value_stack, context_hooks.current_module ? *context_hooks.current_module : NIL);
  stack_push(value_stack, make_shortnum(arg_count));
}

// The three words are made contiguous first, so a save that straddled a
// segment boundary restores as well as any other.
void restore_registers() {
  if (stack_count(value_stack) < 3) lisp_error("restore_regs: contig(3) fails");
  LispObject* w = stack_contig_top(value_stack, 3);
  if (!shortnump(w[2])) lisp_error("restore_regs: not a fixnum on top");
  arg_count = static_cast<std::int16_t>(shortnum_value(w[2]));
  if (context_hooks.current_module) *context_hooks.current_module = w[1];
  global_arg_regs[0] = w[0];
  stack_drop(value_stack, 3);
}

// ---- the keyboard break --------------------------------------------------------------

void keyboard_break(bool traced) {
  if (!traced) trace_mark_push(kw_kbd_break, kw_kbd_break);
  LispObject hook = symbol_value(sym_kbd_break_hook);
  if (!functionp(hook)) lisp_error("unhandled keyboard interrupt");
  {
    BindScope scope;
    bind(sym_global_lexical_env, env_chain);
    save_registers();
    call(hook);
    restore_registers();
  }
  if (!traced) trace_mark_pop();
}

// ---- message output ----------------------------------------------------------------

void msg_text(const char* text, MsgStream s) {
  LispObject stream = message_stream(s);
  if (stream == NIL) {
    host_prompt(text);
    return;
  }
  write_flushed(stream, text, std::strlen(text));
}

void msg_string(LispObject string, MsgStream s) {
  std::string text(string_chars(string), static_cast<std::size_t>(string_length(string)));
  LispObject stream = message_stream(s);
  if (stream == NIL) {
    host_prompt(text.c_str());
    return;
  }
  write_flushed(stream, text.data(), text.size());
}

void msg_object(LispObject o, MsgStream s) {
  LispObject stream = message_stream(s);
  if (stream != NIL) {
    GcProtect gp(stream);
    prin1(o, stream);
    stream_flush(stream);
  } else if (o == NIL) {
    host_prompt("nil");
  } else if (fixnump(o)) {
    msg_int(fixnum_value(o), s);
  } else {
    host_prompt("#<some lisp object>");
  }
}

void msg_int(long v, MsgStream s) {
  char text[24];
  std::snprintf(text, sizeof text, "%ld", v);
  msg_text(text, s);
}

// ---- Lisp functions --------------------------------------------------------------------

namespace {

LispObject lisp_msg_err(int argc, LispObject* argv) {
  if (argc < 1) too_few_arguments();
  if (!stringp(argv[0])) bad_type("stringp", argv[0]);
  begin_signal();
  string_piece(argv[0]);
  for (int i = 1; i < argc; ++i) {
    separator();
    object_piece(argv[i]);
  }
  dispatch();
}

LispObject lisp_bat_err(int argc, LispObject* argv) {
  check_argc(argc, 0, 2);
  if (argc == 0) lisp_error("bad argument type");
  if (!stringp(argv[0])) bad_type("stringp", argv[0]);
  std::string qualifier(string_chars(argv[0]), static_cast<std::size_t>(string_length(argv[0])));
  if (argc == 1) lisp_error_text("bad argument type:", qualifier.c_str());
  bad_type(qualifier.c_str(), argv[1]);
}

LispObject lisp_sys_errout(int argc, LispObject* argv) {
  if (argc >= 1 && stringp(argv[0]))
    host_prompt(std::string(string_chars(argv[0]), static_cast<std::size_t>(string_length(argv[0]))).c_str());
  else
    host_prompt("*** some ERROR occured ***\nmessage was lost");
  return NIL;
}

void end_of_startup() { kernel_init_in_progress = false; }

}  // namespace

LISP_SUBR("_msg-err", lisp_msg_err);
LISP_SUBR("_bat-err", lisp_bat_err);
LISP_SUBR("_sys-errout", lisp_sys_errout);

// The last start-up hook: from now on errors go through the message buffer
// and kernel messages to the Lisp streams.
INIT_HOOK(32767, end_of_startup);
