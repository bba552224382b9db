// The evaluator and the single call door.
//
// eval turns forms into values; apply_stacked is the one door through which
// every kind of function is called: native code, the byte-code machines,
// the mapping library and the host bridge all come in here.  Arguments
// travel on the value stack, never in consed lists, with their number in
// arg_count; the callee removes them.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "lnode.h"

// ---- registers -------------------------------------------------------------------

// Stack objects made by a start-up hook and kept as collector roots.
extern LispObject value_stack;    // arguments of pending calls, forms under evaluation
extern LispObject save_stack;     // functions being applied by eval, saved environment chains
extern LispObject control_stack;  // raw: return frames and markers of the byte-code machines
extern LispObject locals_stack;   // frames of the non-captured locals of compiled code
// The value stack's cached-top cell: a byte-code machine that keeps the
// live top pointer in a register stores it here (see stack_cache_top).
extern std::uint32_t value_stack_top_cell;
// The environment chain of the compiled code now running; nil outside it.
extern LispObject env_chain;
// How many arguments lie on top of the value stack for the call being made.
extern std::int16_t arg_count;
// The four global argument registers of the byte-code machines' CCALL
// (numbered 1 to 4 there, 0 to 3 here); collector roots, cleared at start.
extern LispObject global_arg_regs[4];

// ---- switches ----------------------------------------------------------------------

// Plain flags, all off at start-up, set by the Lisp functions `eval-hook`,
// `_sys-trace`, `_warn-fsubr-eval` and `_warn-lambda-apply`.
extern bool eval_hook_enabled;
extern bool sys_trace_enabled;
extern bool warn_fsubr_eval_enabled;
extern bool warn_lambda_apply_enabled;

// The body of every switch function: answers the previous state as T or
// nil; with an argument the switch becomes on exactly when it is non-nil.
// More than one argument: "too many arguments".
LispObject flip_switch(bool& flag, int argc, LispObject* argv);

// ---- the door ----------------------------------------------------------------------

// eval answers nil, small integers and (with no eval hook on) symbols in
// place, since most forms and arguments are those.  With the hook on,
// everything goes through eval_form, the whole algorithm; with it off,
// other objects go to eval_compound.
LispObject eval_form(LispObject form);
// eval of a heap object that is not a symbol while the eval hook is off:
// a cons is evaluated, anything else is its own value.
LispObject eval_compound(LispObject form);
inline LispObject eval(LispObject x) {
  if (x == NIL || (x & 1u)) return x;
  if (eval_hook_enabled) [[unlikely]] return eval_form(x);
  if (page_of(x)->nd_tid == TID_SYMBOL) return node_word(x, 3);  // the value cell
  return eval_compound(x);
}


// Applies f to the arg_count arguments on top of the value stack (the first
// pushed is the first argument) and removes them, also when the call ends
// in a jump.  A symbol is replaced by its value, once.
LispObject apply_stacked(LispObject f);

// Two steps of the door for callers that dispatch on the function's kind
// themselves (the general apply of compiled code), with arg_count
// arguments on the value stack that are removed however the call ends.
// The lambda application of a lambda expression:
LispObject apply_lambda_stacked(LispObject lambda);
// A function the caller cannot call: the illegal-function hook gets f and
// the arguments when it is a function, else message is signalled with f.
LispObject apply_illegal_function_hook(LispObject f, const char* message);

// Convenience for native callers: pushes argv and applies.
LispObject apply(LispObject f, int argc, LispObject* argv);
LispObject call(LispObject f);
LispObject call(LispObject f, LispObject a);
LispObject call(LispObject f, LispObject a, LispObject b);
LispObject call(LispObject f, LispObject a, LispObject b, LispObject c);

// When the value of sym passes the function test: pushes args, binds sym to
// nil for the call (so the hook cannot re-enter itself), applies the old
// value, unbinds and answers true; the hook's value is dropped.  Otherwise
// answers false without calling.
bool call_hook(LispObject sym, std::initializer_list<LispObject> args);

// Evaluates each form in order and pushes its value; sets arg_count.  An
// improper list signals "bad tail of lambda formal arguments list: tail".
void push_evaluated_args(LispObject forms);
// Pushes each element unevaluated; sets arg_count.  Same tail check.
void push_args(LispObject list);

// The function test: a lambda expression, a built-in function other than a
// special form, a compiled function, a closure, or a symbol whose value is
// one of these (followed once).  Used for every hook variable.
bool functionp(LispObject f);

// ---- hook points of other subsystems ------------------------------------------------

// The byte-code machine: runs a compiled function whose arguments are on the
// value stack (arg_count of them) with env_chain already set, removes them
// and answers the result.  Until a machine installs itself, applying a
// compiled function signals "no byte-code machine to run:" with it.
using CompiledRunner = LispObject (*)(LispObject xsubr);
extern CompiledRunner run_compiled;

// Trace entry and exit, installed by the trace module; while none is
// installed the trace switch is accepted and ignored.  entry answers the
// traced flag that exit gets back; args is T for arguments on the value
// stack (apply) or the argument-form list (an fsubr in eval).
struct TraceHooks {
  bool (*entry)(LispObject name, LispObject f, LispObject args) = nullptr;
  void (*exit)(bool traced, LispObject value) = nullptr;
};
extern TraceHooks trace_hooks;

// ---- closures --------------------------------------------------------------------------

// Closure node (16 bytes): word 2 the procedure (an xsubr), word 3 the
// environment chain (a list).
inline bool closurep(LispObject o) { return typep(o, TID_CLOSURE); }
inline LispObject& closure_procedure(LispObject c) { return node_word(c, 2); }
inline LispObject& closure_environment(LispObject c) { return node_word(c, 3); }
// A new closure; may collect.  The arguments are not checked.
LispObject make_closure(LispObject procedure, LispObject environment);

// ---- symbols ---------------------------------------------------------------------------

extern LispObject sym_lambda, sym_macro, sym_optional, sym_rest, sym_aux;
extern LispObject sym_eval, sym_funcall, sym_compile;
extern LispObject sym_eval_hook;              // *eval-hook*
extern LispObject sym_illegal_function_hook;  // *illegal-function-hook*
extern LispObject sym_the_hook;               // *the-hook*
extern LispObject sym_compile_time;           // *compile-time*
extern LispObject sym_warned_fsubr_eval;      // _%warned-fsubr-eval%
extern LispObject sym_warned_lambda_apply;    // _%warned-lambda-apply%
extern LispObject sym_global_lexical_env;     // *global-lexical-env*

// ---- the user-break poll ---------------------------------------------------------------

// The shared user-break countdown of the evaluator and the list walkers:
// every 513th poll asks the host whether the user asked to interrupt, and
// a reported break runs the keyboard-break handler.
extern std::int32_t break_counter;
void user_break_check();
inline void poll_user_break() {
  if (--break_counter < 0) user_break_check();
}
