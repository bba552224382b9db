// Signalling, the error dispatcher, assertion failures, hard errors and the
// kernel's message output.
//
// A message is composed piece by piece in the error message buffer, then
// dispatched: reported through the error hook (or printed) and followed by
// a jump to the innermost error context.
#include "err.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../dm/dms.h"
#include "../dm/gc.h"
#include "../io/print.h"
#include "cntx.h"
#include "eval.h"
#include "hash.h"
#include "inisym.h"
#include "symbol.h"
#include "zizezo/ads.h"

bool kernel_init_in_progress = true;
bool hard_error_in_progress = false;
int break_level = 0;

void save_registers() { std::abort(); }
void restore_registers() { std::abort(); }

DEFSSYM(sym_sys_error_hook, "_%sys-error-hook%");
DEFSSYM(sym_kbd_break_hook, "_%kbd-break-hook%");

namespace {

constexpr std::size_t MESSAGE_LIMIT = 1000;

// The error message buffer.  Messages are plain text until the stream
// library gives the buffer its Lisp stream.
std::string message_buffer;
std::string last_message;
bool exiting_reported = false;

struct PendingAssert {
  const char* expr;
  const char* source;
  int line;
} pending_assert = {nullptr, nullptr, 0};

[[noreturn]] void dispatch();

// Appends one piece under the length rule: an over-long message is cut back
// and dispatched at once.
void piece(const char* text) {
  if (kernel_init_in_progress) {
    host_prompt(text);
    return;
  }
  if (message_buffer.size() > MESSAGE_LIMIT) {
    message_buffer.resize(MESSAGE_LIMIT);
    message_buffer += "...\nerror msg too long, truncated";
    dispatch();
  }
  message_buffer += text;
}

void separator() { piece(" "); }

void object_piece(LispObject o) {
  if (kernel_init_in_progress) {
    host_prompt("Error while init in progress");
    return;
  }
  piece(print_to_string(o).c_str());
}

void begin_signal() { gc_nomark_age = -1; }

void dispatch() {
  if (kernel_init_in_progress) {
    if (!exiting_reported) host_prompt(" ... exiting\n");
    exiting_reported = true;
    exit_unwind();
  }
  gc_nomark_age = -1;
  last_message = message_buffer;
  message_buffer.clear();
  LispObject m = make_string_copy(last_message.c_str(), static_cast<std::int32_t>(last_message.size()));
  GcProtect gp(m);
  LispObject hook = sym_sys_error_hook ? symbol_value(sym_sys_error_hook) : NIL;
  if (functionp(hook)) {
    apply(hook, 1, &m);
  } else {
    msg_text("\nerror: ");
    msg_text(last_message.c_str());
    msg_text(" ");
    msg_text("\n");
  }
  jump_to_error_context();
}

bool usable_stream(MsgStream) {
  // The standard streams come with the stream library; until then every
  // kernel message goes to the host's command line.
  return false;
}

}  // namespace

// ---- signalling ------------------------------------------------------------

void lisp_error(const char* msg) {
  begin_signal();
  piece(msg);
  dispatch();
}

void lisp_error(const char* msg, LispObject obj) {
  begin_signal();
  piece(msg);
  separator();
  object_piece(obj);
  dispatch();
}

void lisp_error(const char* msg, LispObject a, LispObject b) {
  begin_signal();
  piece(msg);
  separator();
  object_piece(a);
  separator();
  object_piece(b);
  dispatch();
}

void lisp_error(const char* msg, const char* qualifier, LispObject obj) {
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

// ---- keyword arguments -----------------------------------------------------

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

// ---- assertions, hard errors, exit -----------------------------------------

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

void hard_error(const char* msg, const char* detail, bool simulated) {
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
  host_prompt("*** HARD ERROR occured");
  host_prompt(" ***\n");
  host_prompt(msg);
  if (detail) {
    host_prompt(" ");
    host_prompt(detail);
  }
  (void)simulated;  // skipping unwind cleanups comes with unwind contexts
  message_buffer.clear();
  jump_to_outermost();
}

void keyboard_break(bool traced) {
  (void)traced;  // trace marks come with the trace stack
  LispObject hook = symbol_value(sym_kbd_break_hook);
  if (!functionp(hook)) lisp_error("unhandled keyboard interrupt");
  apply(hook, 0, nullptr);
}

void exit_unwind() { throw EXIT_UNWIND; }

void fatal_stop() { exit_unwind(); }

// ---- message output --------------------------------------------------------

void host_prompt(const char* text) { ads_prompt(text); }

void msg_text(const char* text, MsgStream s) {
  if (kernel_init_in_progress || !usable_stream(s)) host_prompt(text);
}

void msg_object(LispObject o, MsgStream s) {
  if (kernel_init_in_progress || !usable_stream(s)) {
    if (o == NIL) {
      host_prompt("nil");
    } else if (fixnump(o)) {
      msg_int(fixnum_value(o), s);
    } else {
      host_prompt("#<some lisp object>");
    }
  }
}

void msg_int(long v, MsgStream s) {
  char text[24];
  std::snprintf(text, sizeof text, "%ld", v);
  msg_text(text, s);
}

// ---- Lisp functions ----------------------------------------------------------

namespace {

LispObject lisp_msg_err(int argc, LispObject* argv) {
  if (argc < 1) too_few_arguments();
  if (!stringp(argv[0])) bad_type("stringp", argv[0]);
  begin_signal();
  piece(std::string(string_chars(argv[0]), string_length(argv[0])).c_str());
  for (int i = 1; i < argc; ++i) {
    separator();
    object_piece(argv[i]);
  }
  dispatch();
}

LispObject lisp_bat_err(int argc, LispObject* argv) {
  check_argc(argc, 0, 2);
  if (argc == 0) lisp_error("bad argument type");
  if (argc == 1) {
    if (!stringp(argv[0])) bad_type("stringp", argv[0]);
    lisp_error_text("bad argument type:", std::string(string_chars(argv[0]), string_length(argv[0])).c_str());
  }
  if (!stringp(argv[0])) bad_type("stringp", argv[0]);
  bad_type(std::string(string_chars(argv[0]), string_length(argv[0])).c_str(), argv[1]);
}

LispObject lisp_sys_errout(int argc, LispObject* argv) {
  if (argc >= 1 && stringp(argv[0]))
    host_prompt(std::string(string_chars(argv[0]), string_length(argv[0])).c_str());
  else
    host_prompt("*** some ERROR occured ***\nmessage was lost");
  return NIL;
}

void end_of_startup() { kernel_init_in_progress = false; }

}  // namespace

LISP_SUBR("_msg-err", lisp_msg_err);
LISP_SUBR("_bat-err", lisp_bat_err);
LISP_SUBR("_sys-errout", lisp_sys_errout);

// The last start-up hook: from now on kernel messages go to the Lisp streams.
INIT_HOOK(32767, end_of_startup);
