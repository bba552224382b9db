// Trace and backtrace: the trace stack, its call and special frames, the
// entry and result lines of traced symbols, and the depth limit.
//
// While the trace switch is on, every call made through eval and apply
// leaves a call frame on the trace stack for its duration; errors, breaks
// and keyboard interrupts leave special frames there.  Frames are pushed
// and popped whole, and contexts cut the stack back on a jump.
//
// Call frame, bottom to top:
//   bind-stack depth (fixnum)
//   apply: the arguments, last argument first, then their count (fixnum);
//   fsubr in eval: the argument-form list (nil when it is not a list)
//   the function object
//   the name symbol, or nil; nothing when the frame's name is the function
//   object itself
//   transiently a position slot (fixnum) while the S machine records
//   positions or a sis function's entry line is written
// Special frame, bottom to top: info, bind-stack depth (fixnum), keyword.
//
// A position names the frame whose top word is the p-th word counted from
// the bottom (1 is the bottom word); 0 names the top of the stack.
#pragma once
#include <cstdint>

#include "lnode.h"
#include "stack.h"

// ---- state -----------------------------------------------------------------------

// The trace stack, an ordinary stack made at start-up and kept as a root.
extern LispObject trace_stack;
// The trace level: -1 with no entry line open, raised by each entry line
// and lowered by its result line.  Contexts save and restore it as their
// trace-frame register.
extern std::int32_t trace_level;
// Set by a call of a step-flagged compiled function of a sis module; the S
// machine reads and clears it when the function is entered.
extern bool trace_step_request;

// The byte-code library answers whether f is a compiled function of a sis
// module; until it installs itself no function is.
extern bool (*sis_function_p)(LispObject f);

// ---- kernel operations ---------------------------------------------------------------

// Pushes a call frame for f; args is T for arguments on the value stack
// (arg_count of them) or the argument-form list of an fsubr.  Prints the
// entry line when the frame's name is a traced symbol and answers whether
// it did.  Raises the simulated hard error when the depth limit is passed.
bool trace_entry(LispObject name, LispObject f, LispObject args);
// Prints the result line when traced, then pops the call frame on top.
void trace_exit(bool traced, LispObject value);

// Special frames.
void trace_push_mark(LispObject keyword, LispObject info);
void trace_pop_mark();

// The depth limit in trace-stack words (0: none).  Setting answers the
// previous limit; a limit below the current depth is raised to it.
extern std::uint32_t trace_depth_limit;
std::uint32_t set_trace_depth_limit(std::uint32_t limit);

// Writes a backtrace of stack to *trace-output*: count call frames (all,
// or *trace-limit* of them, when count is not positive).
void backtrace(std::int32_t count, LispObject stack);

// ---- reading frames ------------------------------------------------------------------

// Where the words of one frame lie, as positions (0: absent).  Call
// frames: the i-th argument (from 0) lies at args_at - 1 - i when argc is
// not negative; with argc -1, args_at holds the argument-form list.
struct TraceFrame {
  std::uint32_t top;   // its top word
  std::uint32_t next;  // the next frame below, 0 at the bottom
  bool special;
  std::uint32_t keyword_at, info_at, bind_at;
  std::uint32_t offset_at, name_at, function_at, args_at;
  std::int32_t argc;
};

// The frame whose top word is at position p (1 .. size) of a stack's slots;
// "bad argument value: trace stack position: p" when no frame ends there.
TraceFrame read_trace_frame(const StackSlots& slots, std::uint32_t p);
// The word at a position; nil for 0.
LispObject trace_frame_word(const StackSlots& slots, std::uint32_t at);
// The frame format of entry lines and backtraces: "(name arg ...)", with
// " LAP+offset" for a frame with a position slot.
void write_trace_frame(LispObject stream, const StackSlots& slots, const TraceFrame& f);

// ---- variables ---------------------------------------------------------------------

extern LispObject sym_trace_limit;       // *trace-limit*
extern LispObject sym_trace_fsubr_args;  // *trace-fsubr-args*
extern LispObject sym_ubrk_allowed;      // _%ubrk-allowed%: read by Lisp code only
