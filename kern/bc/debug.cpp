// The debugging services of the byte-code machines: the run-state
// snapshot, the S machine's position slots and debug step, the stop flag
// and the variables and keywords the debugger meets the machines by.
#include <cstdint>

#include "../fns/lvector.h"
#include "../src/bind.h"
#include "../src/eval.h"
#include "../src/err.h"
#include "../src/gcprotect.h"
#include "../src/host.h"
#include "../src/inisym.h"
#include "../src/stack.h"
#include "../src/symbol.h"
#include "../src/trace.h"
#include "machine.h"

bool bpt_stop_flag = false;

namespace {

DEFSSYM(sym_xsubr_trace_hook, "*xsubr-trace-hook*");
DEFSSYM(sym_xsubr_run_state, "_%xsubr-run-state%");
DEFSSYM(kw_xtsf_mark, ":XTSF-MARK");
DEFSSYM(kw_debug_break, ":DEBUG-BREAK");
// Read by the host bridge's link step; registered here with the machines.
DEFSSYM(sym_exit_to_acad_var, "*exit_to_acad_var*");

// The trace-stack depth less the :XTSF-MARK slots on top, in steps of three.
std::int32_t trace_depth_less_marks() {
  if (trace_stack == NIL) return 0;
  std::uint32_t depth = stack_count(trace_stack);
  std::uint32_t i = 0;
  while (i < depth && stack_elt(trace_stack, static_cast<std::int32_t>(i)) == kw_xtsf_mark) i += 3;
  return static_cast<std::int32_t>(depth - (i < depth ? i : depth));
}

void clear_stop_flag() { bpt_stop_flag = false; }
INIT_HOOK(1, clear_stop_flag);

}  // namespace

void write_run_state(LispObject module, std::uint32_t pc, LispObject top) {
  LispObject v = symbol_value(sym_xsubr_run_state);
  if (!vectorp(v)) return;
  GcProtect gp(v, module, top);
  std::int32_t n = vector_length(v);
  // The numbers are made first: a longnum may collect.
  LispObject items[6] = {module,
                         make_fixnum(static_cast<std::int32_t>(pc)),
                         top,
                         make_fixnum(static_cast<std::int32_t>(stack_count(value_stack))),
                         make_fixnum(trace_depth_less_marks()),
                         lisp_bool(bpt_stop_flag)};
  for (std::int32_t i = 0; i < n && i < 6; ++i) vector_elt(v, i) = items[i];
}

void store_trace_position(std::uint32_t offset) {
  if (trace_stack == NIL) return;
  std::uint32_t depth = stack_count(trace_stack);
  for (std::uint32_t i = 0; i < depth; i += 3) {
    LispObject& slot = stack_elt(trace_stack, static_cast<std::int32_t>(i));
    if (slot == kw_xtsf_mark) continue;
    slot = make_fixnum(static_cast<std::int32_t>(offset));
    return;
  }
}

void debug_step(LispObject module, std::uint32_t offset, int reason, bool trace) {
  GcProtect gp(module);
  if (trace) store_trace_position(offset);
  LispObject top = stack_count(value_stack) > 0 ? stack_top(value_stack) : NIL;
  write_run_state(module, offset, top);
  LispObject hook = symbol_value(sym_xsubr_trace_hook);
  if (trace && functionp(hook)) {
    GcProtect gh(hook);
    BindScope scope;
    trace_push_mark(kw_debug_break, module);
    bpt_stop_flag = false;
    bind(sym_global_lexical_env, env_chain);
    stack_push(save_stack, current_module);
    stack_push(value_stack, module);
    stack_push(value_stack, make_fixnum(static_cast<std::int32_t>(offset)));
    stack_push(value_stack, make_fixnum(reason));
    arg_count = 3;
    apply_stacked(hook);
    current_module = stack_pop(save_stack);
    trace_pop_mark();
    return;
  }
  if (reason < 0 || host_user_break()) {
    stack_push(save_stack, current_module);
    keyboard_break(false);
    current_module = stack_pop(save_stack);
  }
}

// ---- Lisp functions ----------------------------------------------------------------

namespace {

LispObject lisp_xbpt_stop(int argc, LispObject* argv) { return flip_switch(bpt_stop_flag, argc, argv); }
LispObject lisp_xcount(int, LispObject*) { return NIL; }

}  // namespace

LISP_SUBR("_xbpt-stop", lisp_xbpt_stop);
LISP_SUBR("_xcount", lisp_xcount);
LISP_SUBR("_xcount-measure-time", lisp_xcount);
