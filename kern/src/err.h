// Signalling errors, kernel messages, assertion failures and the fatal stop.
//
// Every error is composed from a message, an optional qualifier and objects
// separated by blanks, then handed to the dispatcher, which reports it and
// jumps to the innermost error context.  Nothing here returns.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

#include "host.h"  // host_prompt, for the callers of the message functions
#include "lobject.h"

// ---- signalling ----------------------------------------------------------

[[noreturn]] void lisp_error(const char* msg);
[[noreturn]] void lisp_error(const char* msg, LispObject obj);
[[noreturn]] void lisp_error(const char* msg, LispObject a, LispObject b);
[[noreturn]] void lisp_error(const char* msg, const char* qualifier, LispObject obj);
[[noreturn]] void lisp_error_text(const char* msg, const char* text);
[[noreturn]] void lisp_error_char(const char* msg, int ch);

// The argument checks every built-in function uses.
[[noreturn]] void bad_type(const char* qualifier, LispObject o);   // "bad argument type:"
[[noreturn]] void bad_value(const char* qualifier, LispObject o);  // "bad argument value:"
[[noreturn]] void bad_value(LispObject o);                          // no qualifier
[[noreturn]] void too_few_arguments();
[[noreturn]] void too_many_arguments();
// Checks lo <= argc <= hi (hi < 0: no upper bound).
void check_argc(int argc, int lo, int hi);

// Keyword-argument check: the index of k among the valid keywords, or the
// composed "invalid keyword" error.
int keyword_arg_check(const char* context, LispObject k, std::initializer_list<LispObject> valid);

// Assertion failure: written to the host's command line, then signalled.
[[noreturn]] void assert_failed(const char* expr, const char* source, int line);
#define OXA_ASSERT(cond, source, line) \
  do {                                 \
    if (!(cond)) assert_failed(#cond, source, line); \
  } while (0)
// Static initialisation cannot signal: a failed check there is remembered
// and raised by the first link pass.
void defer_assert_failure(const char* expr, const char* source, int line);
void raise_deferred_assert_failure();

// The keyboard-break handler: calls `_%kbd-break-hook%`, or signals
// "unhandled keyboard interrupt" when none is installed.
void keyboard_break(bool traced);

[[noreturn]] void hard_error(const char* msg, const char* detail, bool simulated);

// The exit unwinding: throws the private exception the host entry absorbs,
// after setting exit_status, the status the process is asked to end with.
// `exit` and `quit` give theirs; every other exit unwinding (an error during
// start-up, no error context left, the fatal stop) is a failure.  Whoever
// absorbs the unwinding passes exit_status on to the process.
constexpr char EXIT_UNWIND = 89;
constexpr int EXIT_UNWIND_FAILURE = 1;
[[noreturn]] void exit_unwind(int status);
[[noreturn]] void exit_unwind();  // with EXIT_UNWIND_FAILURE
extern int exit_status;
[[noreturn]] void fatal_stop();

// ---- kernel state --------------------------------------------------------

// Set from load until the last start-up hook runs: messages go to the host's
// prompt line and every error aborts the start-up.
extern bool kernel_init_in_progress;

// Set while a hard error unwinds: unwind cleanups are skipped.  Cleared when
// a jump reaches the outermost context.
extern bool hard_error_in_progress;
// Number of break loops now active; 0 again when a jump reaches the
// outermost context.
extern int break_level;
// Set by the break-loop commands `st` and `si`; cleared by every error.
extern bool break_step_flag;
extern bool break_step_into_flag;

// The last dispatched message, kept for native callers and tests.
const std::string& last_error_message();

// Variables and marks of the error system (static symbols).
extern LispObject sym_sys_error_hook;      // _%sys-error-hook%
extern LispObject sym_kbd_break_hook;      // _%kbd-break-hook%
extern LispObject sym_sys_break_hook;      // _%sys-break-hook%
extern LispObject sym_error_marks_trace;   // *error-marks-trace*
extern LispObject sym_error_trace_stack;   // *error-trace-stack*
extern LispObject sym_break_value;         // *break-value*
extern LispObject sym_break_prolog;        // *break-prolog*
extern LispObject sym_break_epilog;        // *break-epilog*
extern LispObject kw_error_break, kw_hard_error, kw_kbd_break, kw_break_call;  // trace marks

// ---- registers around hooks ------------------------------------------------

// Every call from native code into a Lisp hook that may run arbitrary code
// is wrapped in this pair: pushes global argument register 1, the current
// module and the argument count (as a fixnum) on the value stack, and pops
// them back.  Restoring signals "restore_regs: contig(3) fails" when fewer
// than three words are there and "restore_regs: not a fixnum on top" when
// the top word is not the count.
void save_registers();
void restore_registers();

// ---- break -------------------------------------------------------------------

// `break`: calls `_%sys-break-hook%` with the arguments when it holds a
// function, else runs the break loop with the list of the arguments.
LispObject lisp_break(int argc, LispObject* argv);
// The kernel's break loop on *debug-io* with *break-value* bound to v.
void break_loop(LispObject v);

// ---- message output ------------------------------------------------------
//
// Each writes to *error-output* or *terminal-io* and flushes it; during
// start-up, or when the variable holds no open output stream, the text goes
// to the host's command line instead (an object then shows as "nil", its
// decimal value, or "#<some lisp object>").

enum class MsgStream { ErrorOutput, TerminalIo };
void msg_text(const char* text, MsgStream s = MsgStream::ErrorOutput);
void msg_object(LispObject o, MsgStream s = MsgStream::ErrorOutput);
void msg_int(long v, MsgStream s = MsgStream::ErrorOutput);
// A Lisp string's characters.
void msg_string(LispObject string, MsgStream s = MsgStream::ErrorOutput);
