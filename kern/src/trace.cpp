// The trace stack: call frames pushed by eval and apply while the trace
// switch is on, special frames pushed by errors and breaks, the entry and
// result lines of traced symbols, the depth limit, and the backtrace.
#include "trace.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "../dm/gc.h"
#include "../io/print.h"
#include "../io/stream.h"
#include "bind.h"
#include "cntx.h"
#include "cons.h"
#include "err.h"
#include "eval.h"
#include "hash.h"
#include "inisym.h"
#include "stack.h"
#include "symbol.h"
#include "valuescope.h"

LispObject trace_stack = NIL;
GC_PROTECT_STATIC(trace_stack);
std::int32_t trace_level = -1;
bool trace_step_request = false;
bool (*sis_function_p)(LispObject f) = nullptr;
std::uint32_t trace_depth_limit = 0;

DEFSSYM(sym_trace_limit, "*trace-limit*");
DEFSSYM(sym_trace_fsubr_args, "*trace-fsubr-args*");
DEFSSYM(sym_ubrk_allowed, "_%ubrk-allowed%");

namespace {

// The limit that the simulated hard error switched off; a jump to the
// outermost context switches it back on.
std::uint32_t remembered_limit = 0;

bool sis_function(LispObject f) { return sis_function_p != nullptr && sis_function_p(f); }

// ---- naming --------------------------------------------------------------------

// The name a function object carries: a named lambda's name, a compiled or
// built-in function's name (their first field), a closure's procedure's.
LispObject name_candidate(LispObject f) {
  if (!heapp(f)) return NIL;
  switch (lisp_type_id(f)) {
    case TID_CONS: {
      LispObject rest = cdr_ref(f);
      return car_ref(f) == sym_lambda && consp(rest) && symbolp(car_ref(rest)) ? car_ref(rest) : NIL;
    }
    case TID_XSUBR:
    case TID_SSUBR:
    case TID_NSUBR:
    case TID_FSUBR:
      return subr_symbol(f);
    case TID_CLOSURE:
      return name_candidate(closure_procedure(f));
    default:
      return NIL;
  }
}

// A symbol names f when its value is f, or a closure over f.
bool names(LispObject sym, LispObject f) {
  LispObject v = symbol_value(sym);
  return v == f || (closurep(v) && closure_procedure(v) == f);
}

// The frame's name symbol, or nil when the frame's name is f itself.
LispObject frame_name(LispObject name, LispObject f) {
  if (symbolp(name)) return name;
  LispObject c = name_candidate(f);
  return symbolp(c) && names(c, f) ? c : NIL;
}

// A frame whose name is the function object itself has no name slot, so
// the function object is its top word -- unless that word would read as a
// name or a position slot (nil, a symbol, a fixnum): such a frame gets a
// nil name slot, so that it parses back as it was pushed.
bool needs_name_slot(LispObject name, LispObject f) { return name != NIL || f == NIL || symbolp(f) || fixnump(f); }

// ---- switching tracing off while the trace itself works --------------------------

// The scope of one trace line: tracing off and `_%ubrk-allowed%` nil.
class TraceLineScope {
 public:
  TraceLineScope() { bind(sym_ubrk_allowed, NIL); }

 private:
  ValueScope<bool> off_{sys_trace_enabled, false};
  BindScope scope_;
};

// ---- writing -------------------------------------------------------------------

LispObject trace_output() { return output_stream_arg(symbol_value(sym_trace_output)); }

void put(LispObject s, const char* text) { stream_write_chars(s, text, std::strlen(text)); }

void put_int(LispObject s, long v) {
  char text[24];
  std::snprintf(text, sizeof text, "%ld", v);
  put(s, text);
}

void put_object(LispObject s, LispObject o) {
  GcProtect gp(o);
  prin1(o, s);
}

// Level n > 9 shows as "[n] " first; then n modulo 10 gives two blanks a
// step.
void put_indentation(LispObject s, std::int32_t n) {
  if (n < 0) n = 0;
  if (n > 9) {
    put(s, "[");
    put_int(s, n);
    put(s, "] ");
    n %= 10;
  }
  for (std::int32_t i = 0; i < n / 2; ++i) put(s, "    ");
  if (n % 2) put(s, "  ");
}

// ---- the call frame -------------------------------------------------------------

// The arguments of an apply, last first, then their count.  The count is
// never taken beyond what the value stack holds.
void push_stacked_args() {
  std::uint32_t n = static_cast<std::uint32_t>(arg_count < 0 ? 0 : arg_count);
  if (n > stack_count(value_stack)) n = stack_count(value_stack);
  StackCursor from(value_stack);
  for (std::uint32_t i = 0; i < n; ++i) stack_push(trace_stack, *from.next());
  stack_push(trace_stack, make_fixnum(static_cast<std::int32_t>(n)));
}

void push_call_frame(LispObject name, LispObject f, LispObject args) {
  GcProtect gp(name, f, args);
  stack_push(trace_stack, make_fixnum(static_cast<std::int32_t>(bind_depth())));
  if (args == T)
    push_stacked_args();
  else
    stack_push(trace_stack, listp(args) ? args : NIL);
  stack_push(trace_stack, f);
  if (needs_name_slot(name, f)) stack_push(trace_stack, name);
}

LispObject pop_word() { return stack_pop(trace_stack); }

void pop_call_frame() {
  LispObject w = pop_word();
  if (fixnump(w)) w = pop_word();             // a position slot
  if (w == NIL || symbolp(w)) pop_word();     // the name; the function lies below
  LispObject a = pop_word();
  if (fixnump(a)) stack_drop(trace_stack, static_cast<std::uint32_t>(fixnum_value(a)));
  pop_word();                                 // the bind depth
}

// ---- entry and result lines -------------------------------------------------------

void write_entry_line(LispObject f) {
  TraceLineScope line;
  bool slot = sis_function(f);
  if (slot) stack_push(trace_stack, make_shortnum(0));
  ++trace_level;
  LispObject s = trace_output();
  GcProtect gp(s);
  put_indentation(s, trace_level);
  put(s, "Entering ");
  StackSlots slots(trace_stack);
  write_trace_frame(s, slots, read_trace_frame(slots, slots.size()));
  put(s, "\n");
  stream_flush(s);
  if (slot) stack_drop(trace_stack, 1);
}

void write_result_line(LispObject value) {
  GcProtect gv(value);
  TraceLineScope line;
  LispObject s = trace_output();
  GcProtect gp(s);
  put_indentation(s, trace_level);
  --trace_level;
  put(s, "Result:  ");
  put_object(s, value);
  put(s, "\n");
  stream_flush(s);
}

void check_depth_limit() {
  if (trace_depth_limit == 0 || stack_count(trace_stack) <= trace_depth_limit) return;
  remembered_limit = trace_depth_limit;
  trace_depth_limit = 0;
  hard_error("internal stack limit reached", "(simulated)", true);
}

// ---- the contexts' view -------------------------------------------------------------

void reset_trace() {
  trace_level = -1;
  if (remembered_limit != 0) trace_depth_limit = remembered_limit;
  remembered_limit = 0;
}

void clear_step_request() { trace_step_request = false; }

void break_loop_backtrace() { backtrace(0, trace_stack); }

// ---- start-up -------------------------------------------------------------------------

void make_trace_stack() {
  trace_stack = make_stack(STACK_ORDINARY);
  trace_level = -1;
  trace_depth_limit = 0;
  remembered_limit = 0;
  trace_step_request = false;
  context_hooks.trace_stack = &trace_stack;
  context_hooks.trace_frame = &trace_level;
  context_hooks.reset_trace = reset_trace;
  context_hooks.push_trace_mark = trace_push_mark;
  context_hooks.pop_trace_mark = trace_pop_mark;
  context_hooks.clear_step_request = clear_step_request;
  context_hooks.backtrace = break_loop_backtrace;
  trace_hooks.entry = trace_entry;
  trace_hooks.exit = trace_exit;
}

}  // namespace

INIT_HOOK(120, make_trace_stack);

// ---- kernel operations ------------------------------------------------------------------

bool trace_entry(LispObject name, LispObject f, LispObject args) {
  if (trace_stack == NIL) return false;
  GcProtect gp(f);
  LispObject sym = frame_name(name, f);
  push_call_frame(sym, f, args);
  bool traced = symbolp(sym) && (symbol_flags(sym) & SYM_TRACED) != 0;
  if (traced) write_entry_line(f);
  if (symbolp(sym) && (symbol_flags(sym) & SYM_STEP) != 0 && sis_function(f)) trace_step_request = true;
  check_depth_limit();
  return traced;
}

void trace_exit(bool traced, LispObject value) {
  if (trace_stack == NIL) return;
  if (traced) write_result_line(value);
  pop_call_frame();
}

void trace_push_mark(LispObject keyword, LispObject info) {
  if (trace_stack == NIL) return;
  GcProtect gp(keyword, info);
  stack_push(trace_stack, info);
  stack_push(trace_stack, make_fixnum(static_cast<std::int32_t>(bind_depth())));
  stack_push(trace_stack, keyword);
}

void trace_pop_mark() {
  if (trace_stack != NIL) stack_drop(trace_stack, 3);
}

std::uint32_t set_trace_depth_limit(std::uint32_t limit) {
  std::uint32_t old = trace_depth_limit;
  std::uint32_t depth = stack_count(trace_stack);
  trace_depth_limit = limit != 0 && limit < depth ? depth : limit;
  remembered_limit = 0;
  return old;
}

// ---- frames --------------------------------------------------------------------------------

TraceFrame read_trace_frame(const StackSlots& slots, std::uint32_t p) {
  auto w = [&](std::uint32_t q) { return slots.from_bottom(q - 1); };
  auto malformed = [&]() { bad_value("trace stack position:", make_fixnum(static_cast<std::int32_t>(p))); };
  if (p == 0 || p > slots.size()) malformed();
  TraceFrame f{};
  f.top = p;
  if (p >= 3 && keyword_name_p(w(p)) && fixnump(w(p - 1))) {
    f.special = true;
    f.keyword_at = p;
    f.bind_at = p - 1;
    f.info_at = p - 2;
    f.next = p - 3;
    return f;
  }
  std::uint32_t q = p;
  if (fixnump(w(q))) {
    f.offset_at = q--;
    if (q == 0) malformed();
  }
  if (w(q) == NIL || symbolp(w(q))) {
    f.name_at = q--;
    if (q == 0) malformed();
  }
  f.function_at = q--;
  if (q < 2) malformed();  // the arguments and the bind depth
  f.args_at = q;
  LispObject a = w(q);
  if (fixnump(a)) {
    std::int32_t n = fixnum_value(a);
    if (n < 0 || static_cast<std::uint32_t>(n) + 2 > q) malformed();
    f.argc = n;
    q -= static_cast<std::uint32_t>(n) + 1;
  } else {
    f.argc = -1;
    q -= 1;
  }
  f.bind_at = q;
  f.next = q - 1;
  return f;
}

LispObject trace_frame_word(const StackSlots& slots, std::uint32_t at) {
  return at != 0 ? slots.from_bottom(at - 1) : NIL;
}

// The words are read from the stack one at a time as they are printed, so
// that nothing native holds them across the printer's allocations.
void write_trace_frame(LispObject s, const StackSlots& slots, const TraceFrame& f) {
  GcProtect gp(s);
  put(s, "(");
  LispObject name = trace_frame_word(slots, f.name_at);
  put_object(s, name != NIL ? name : trace_frame_word(slots, f.function_at));
  if (f.argc >= 0) {
    for (std::int32_t i = 0; i < f.argc; ++i) {
      put(s, " ");
      put_object(s, trace_frame_word(slots, f.args_at - 1 - static_cast<std::uint32_t>(i)));
    }
  } else if (symbol_value(sym_trace_fsubr_args) != NIL) {
    LispObject forms = trace_frame_word(slots, f.args_at);
    GcProtect gf(forms);
    for (; consp(forms); forms = cdr_ref(forms)) {
      put(s, " ");
      put_object(s, car_ref(forms));
    }
  } else {
    put(s, " ...");
  }
  put(s, ")");
  if (f.offset_at != 0) {
    put(s, " LAP+");
    put_int(s, fixnum_value(trace_frame_word(slots, f.offset_at)));
  }
}

// ---- backtrace ------------------------------------------------------------------------------

namespace {

std::int32_t default_backtrace_count() {
  LispObject limit = symbol_value(sym_trace_limit);
  if (fixnump(limit) && fixnum_value(limit) > 0) return fixnum_value(limit);
  return std::numeric_limits<std::int32_t>::max();
}

std::uint32_t frames_from(const StackSlots& slots, std::uint32_t p) {
  std::uint32_t n = 0;
  for (; p != 0; p = read_trace_frame(slots, p).next) ++n;
  return n;
}

void write_special_line(LispObject s, const StackSlots& slots, const TraceFrame& f) {
  put_object(s, trace_frame_word(slots, f.keyword_at));
  put(s, ".");
  put_int(s, f.top);
  put(s, " ");
  put_object(s, trace_frame_word(slots, f.info_at));
  put(s, "\n");
}

void write_call_line(LispObject s, const StackSlots& slots, const TraceFrame& f, std::int32_t number) {
  put(s, "[");
  put_int(s, number);
  put(s, ".");
  put_int(s, f.top);
  put(s, "] ");
  write_trace_frame(s, slots, f);
  put(s, "\n");
}

}  // namespace

// Tracing is off while the frames are printed, so that the printer's own
// calls leave the stack being walked as it is.
void backtrace(std::int32_t count, LispObject stack) {
  ValueScope off(sys_trace_enabled, false);
  GcProtect gp(stack);
  LispObject s = trace_output();
  GcProtect gs(s);
  if (stream_last_char(s) != '\n') put(s, "\n");
  put(s, "Backtrace:\n");
  if (count <= 0) count = default_backtrace_count();
  StackSlots slots(stack);
  std::int32_t calls = 0;
  for (std::uint32_t p = slots.size(); p != 0;) {
    if (calls == count) {
      put(s, "... + ");
      put_int(s, frames_from(slots, p));
      put(s, " frames more\n");
      break;
    }
    TraceFrame f = read_trace_frame(slots, p);
    if (f.special)
      write_special_line(s, slots, f);
    else
      write_call_line(s, slots, f, calls++);
    p = f.next;
  }
  stream_flush(s);
}
