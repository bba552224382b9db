// The evaluator and the single call door.
//
// eval handles the cheap cases (nil, numbers, symbols, self-evaluating
// objects) without touching any stack; a cons goes to eval_cons, which keeps
// the form on the value stack and the operator's function on the save stack
// while it runs.  apply_stacked dispatches on the function's kind with the
// arguments in place on the value stack.
//
// Stack depths survive non-local exits: the frames that push (eval_cons,
// the door, the environment save of compiled calls) hold small scope
// objects that cut their stacks back when a jump unwinds through them, so a
// failed evaluation leaves the value and save stacks exactly as deep as
// they were.
#include "eval.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "../dm/dms.h"
#include "../dm/gc.h"
#include "bind.h"
#include "cons.h"
#include "err.h"
#include "inisym.h"
#include "nstack.h"
#include "stack.h"
#include "symbol.h"

// ---- registers, switches and symbols -----------------------------------------------

LispObject value_stack = NIL;
LispObject save_stack = NIL;
LispObject control_stack = NIL;
LispObject locals_stack = NIL;
LispObject env_chain = NIL;
std::int16_t arg_count = 0;
LispObject global_arg_regs[4] = {NIL, NIL, NIL, NIL};
std::uint32_t value_stack_top_cell = 0;

GC_PROTECT_STATIC(value_stack);
GC_PROTECT_STATIC(save_stack);
GC_PROTECT_STATIC(control_stack);
GC_PROTECT_STATIC(locals_stack);
GC_PROTECT_STATIC(env_chain);
GC_PROTECT_BLOCK(global_arg_regs, 4);

bool eval_hook_enabled = false;
bool sys_trace_enabled = false;
bool warn_fsubr_eval_enabled = false;
bool warn_lambda_apply_enabled = false;

TraceHooks trace_hooks;

DEFSSYM(sym_lambda, "lambda");
DEFSSYM(sym_macro, "macro");
DEFSSYM(sym_optional, "&optional");
DEFSSYM(sym_rest, "&rest");
DEFSSYM(sym_aux, "&aux");
DEFSSYM(sym_eval, "eval");
DEFSSYM(sym_funcall, "funcall");
DEFSSYM(sym_compile, "compile");
DEFSSYM(sym_eval_hook, "*eval-hook*");
DEFSSYM(sym_illegal_function_hook, "*illegal-function-hook*");
DEFSSYM(sym_the_hook, "*the-hook*");
DEFSSYM(sym_compile_time, "*compile-time*");
DEFSSYM(sym_warned_fsubr_eval, "_%warned-fsubr-eval%");
DEFSSYM(sym_warned_lambda_apply, "_%warned-lambda-apply%");
DEFSSYM(sym_global_lexical_env, "*global-lexical-env*");

namespace {

// ---- start-up ---------------------------------------------------------------------

void make_registers() {
  value_stack_top_cell = 0;
  value_stack = make_stack(STACK_HOST_HEAP, register_top_cell(&value_stack_top_cell));
  std::uint32_t top = stack_node(value_stack)->top;
  std::uint32_t capacity = (stack_segment(top)->end - segment_slots(top)) / 4;
  stack_push(value_stack, make_fixnum(static_cast<std::int32_t>(capacity)));
  save_stack = make_stack(STACK_ORDINARY);
  stack_make_hot(HOT_VALUE, value_stack);
  stack_make_hot(HOT_SAVE, save_stack);
  control_stack = make_stack(STACK_RAW);
  locals_stack = make_stack(STACK_ORDINARY);
  stack_push(locals_stack, make_string_copy("I'm locals_sk"));
  // The byte-code machines push a call's frame onto both on every call.
  stack_make_hot(HOT_CONTROL, control_stack);
  stack_make_hot(HOT_LOCALS, locals_stack);
  env_chain = NIL;
  arg_count = 0;
  std::fill(global_arg_regs, global_arg_regs + 4, NIL);
}

INIT_HOOK(1, make_registers);

// ---- scopes that survive jumps -----------------------------------------------------

// Cuts a stack back to the depth it had at construction.  On a normal
// return the depth is already back and this is one comparison; when a jump
// unwinds through, it drops whatever the frame left.
class StackDepthScope {
 public:
  explicit StackDepthScope(LispObject stack, std::uint32_t depth) : stack_(stack), depth_(depth) {}
  explicit StackDepthScope(LispObject stack) : StackDepthScope(stack, stack_count(stack)) {}
  ~StackDepthScope() {
    if (stack_count(stack_) > depth_) stack_cut(stack_, depth_);
  }
  StackDepthScope(const StackDepthScope&) = delete;
  StackDepthScope& operator=(const StackDepthScope&) = delete;

 private:
  LispObject stack_;
  std::uint32_t depth_;
};

// The arg_count arguments on the value stack of a call that native code
// makes: they belong to the call, and however it ends they are gone.
// Native code that calls back into Lisp recurses through such calls (apply
// of apply, funcall of funcall, a walker's test function), so the native
// stack depth is checked first, once per level.
class StackedArguments {
 public:
  StackedArguments()
      : n((check_native_depth(), arg_count)),
        values_(value_stack, stack_count(value_stack) - static_cast<std::uint32_t>(n)) {}
  StackedArguments(const StackedArguments&) = delete;
  StackedArguments& operator=(const StackedArguments&) = delete;

  const int n;

 private:
  StackDepthScope values_;
};

// Runs compiled code with env_chain set to env: the old chain waits on the
// save stack (which keeps it alive) and comes back however the call ends.
class EnvChainScope {
 public:
  explicit EnvChainScope(LispObject env) : saved_(env_chain), depth_(stack_count(save_stack)) {
    stack_push(save_stack, saved_);
    env_chain = env;
  }
  ~EnvChainScope() {
    env_chain = saved_;
    if (stack_count(save_stack) > depth_) stack_cut(save_stack, depth_);
  }
  EnvChainScope(const EnvChainScope&) = delete;
  EnvChainScope& operator=(const EnvChainScope&) = delete;

 private:
  LispObject saved_;
  std::uint32_t depth_;
};

// ---- pushing arguments -------------------------------------------------------------

// A protection frame over a native array of object words, for the one
// allocation that may happen while they are being pushed.
class ArrayProtect {
 public:
  ArrayProtect(const LispObject* words, std::size_t n) : slots_(n) {
    // The collector only reads through the slots; the cast lets a const
    // array share the frame layout.
    for (std::size_t i = 0; i < n; ++i) slots_[i] = const_cast<LispObject*>(words + i);
    frame_.link = gc_frames;
    frame_.count = static_cast<std::int16_t>(n);
    frame_.slots = slots_.data();
    gc_frames = &frame_;
  }
  ~ArrayProtect() { gc_frames = frame_.link; }
  ArrayProtect(const ArrayProtect&) = delete;
  ArrayProtect& operator=(const ArrayProtect&) = delete;

 private:
  GcFrameBase frame_;
  std::vector<LispObject*> slots_;
};

std::uint32_t top_segment_room(LispObject s) {
  StackSegment* g = stack_segment(stack_node(s)->top);
  return (g->end - g->free) / 4;
}

// Pushes n native words as arguments and sets arg_count.  The words are
// not on any stack yet, so they are protected while a segment is found.
void push_words(const LispObject* words, std::size_t n) {
  if (n > INT16_MAX) too_many_arguments();
  if (top_segment_room(value_stack) < n) {
    ArrayProtect gp(words, n);
    stack_reserve(value_stack, static_cast<std::uint32_t>(n));
  }
  for (std::size_t i = 0; i < n; ++i) stack_push(value_stack, words[i]);
  arg_count = static_cast<std::int16_t>(n);
}

// One more argument on the way: the count register is 16 bits wide.
inline void count_argument(int& n) {
  if (n == INT16_MAX) too_many_arguments();
  ++n;
}

// ---- the function test -------------------------------------------------------------

bool direct_function_p(LispObject f) {
  if (!heapp(f)) return false;
  switch (lisp_type_id(f)) {
    case TID_SSUBR:
    case TID_NSUBR:
    case TID_XSUBR:
    case TID_CLOSURE:
      return true;
    case TID_CONS:
      return car_ref(f) == sym_lambda;
    default:
      return false;
  }
}

// ---- lambda application ------------------------------------------------------------

bool lambda_keyword_p(LispObject e) { return e == sym_optional || e == sym_rest || e == sym_aux; }

[[noreturn]] void bad_formals_tail(LispObject tail) {
  lisp_error("bad tail of lambda formal arguments list:", tail);
}

// The rest of a lambda list after its leading required parameters: a bad
// element, the keyword sections and the final checks.  args[0 .. k-1] are
// bound; the n arguments are still on the value stack.
[[gnu::noinline]] void bind_lambda_list_rest(LispObject p, LispObject* args, int k, int n) {
  if (consp(p) && !symbolp(car_ref(p))) bad_formals_tail(p);
  if (consp(p) && car_ref(p) == sym_optional) {
    for (p = cdr_ref(p); consp(p); p = cdr_ref(p)) {
      LispObject e = car_ref(p);
      if (!symbolp(e) || lambda_keyword_p(e)) break;
      bind(e, k < n ? args[k++] : NIL);
    }
  }
  if (consp(p) && car_ref(p) == sym_rest) {
    p = cdr_ref(p);
    if (!consp(p) || !symbolp(car_ref(p))) lisp_error("symbol missing after &rest");
    LispObject list = NIL;
    GcProtect gp(list, p);
    for (int i = n; i > k;) list = cons(args[--i], list);
    bind(car_ref(p), list);
    k = n;
    p = cdr_ref(p);
  }
  if (k < n) too_many_arguments();
  hot_drop(hot_stacks[HOT_VALUE], static_cast<std::uint32_t>(n));
  if (consp(p) && car_ref(p) == sym_aux) {
    for (p = cdr_ref(p); consp(p) && symbolp(car_ref(p)); p = cdr_ref(p)) bind(car_ref(p), NIL);
  }
  if (p != NIL) bad_formals_tail(p);
}

// Binds the lambda list p to the n arguments on top of the value stack
// (args[0] is the first) and removes them.  Bindings are made in parameter
// order, so a later parameter of the same name shadows an earlier one.
// Most lists hold required parameters only; they never leave this loop.
// p is nil or a cons.
inline void bind_lambda_list(LispObject p, int n) {
  LispObject* args = hot_contig_top(hot_stacks[HOT_VALUE], static_cast<std::uint32_t>(n));
  int k = 0;
  if (p != NIL) {
    do {
      LispObject e = car_ref(p);
      if (!symbolp(e) || lambda_keyword_p(e)) break;
      if (k == n) too_few_arguments();
      bind_symbol(e, args[k++]);
      p = cdr_ref(p);
    } while (consp(p));
  }
  if (p != NIL || k < n) [[unlikely]]
    return bind_lambda_list_rest(p, args, k, n);
  hot_drop(hot_stacks[HOT_VALUE], static_cast<std::uint32_t>(n));
}

// A leading string is documentation and is skipped, also when it is the
// only form.
LispObject eval_lambda_body(LispObject body) {
  LispObject v = NIL;
  if (consp(body)) {
    LispObject form = car_ref(body);
    if (stringp(form)) {
      body = cdr_ref(body);
      if (!consp(body)) goto end;
      form = car_ref(body);
    }
    for (;;) {
      v = eval(form);
      body = cdr_ref(body);
      if (!consp(body)) break;
      form = car_ref(body);
    }
  }
end:
  if (body != NIL) lisp_error("not true list lambda body:", body);
  return v;
}

// Applies the lambda expression lambda to n stacked arguments: (lambda
// params body...) or the named form (lambda name params body...).  The
// caller keeps lambda alive (eval has it on the save stack) and has checked
// the native stack depth.
__attribute__((always_inline)) inline LispObject run_lambda(LispObject lambda, int n) {
  if (warn_lambda_apply_enabled) [[unlikely]] {
    msg_text("; *** WARNING: lambda list in apply\n", MsgStream::TerminalIo);
    symbol_value(sym_warned_lambda_apply) = lambda;
  }
  LispObject rest = cdr_ref(lambda);
  if (!consp(rest)) lisp_error("bad lambda expression");
  if (symbolp(car_ref(rest))) {
    rest = cdr_ref(rest);
    if (!consp(rest)) lisp_error("bad lambda expression");
  }
  LispObject params = car_ref(rest);
  LispObject body = cdr_ref(rest);
  if (params != NIL && !consp(params)) bad_formals_tail(params);
  BindScope scope;
  bind_lambda_list(params, n);
  return eval_lambda_body(body);
}

// Reached only through the door, which has checked the native stack depth.
LispObject apply_lambda(LispObject lambda, int n) {
  GcProtect gp(lambda);  // a body may drop the last other reference to it
  return run_lambda(lambda, n);
}

// ---- the other kinds ---------------------------------------------------------------

// Where the assertion of an nsubr with an arity above 3 says it failed: the
// source and line are fixed, so that its message stays the same.
constexpr const char* EVAL_SOURCE = "KERN\\SRC\\EVAL";
constexpr int LINE_NSUBR_ARITY = 410;

// The built-in kinds run with their arguments in place; the run_ forms
// leave the arguments for the caller to drop.
inline LispObject run_nsubr(LispObject f, int n) {
  std::int32_t arity = nsubr_arity(f);
  if (n < arity) too_few_arguments();
  if (n > arity) too_many_arguments();
  LispObject* a = hot_contig_top(hot_stacks[HOT_VALUE], static_cast<std::uint32_t>(n));
  LispObject v;
  if (!call_nsubr_entry(subr_entry(f), arity, a, v)) assert_failed("nsubr call error in apply", EVAL_SOURCE, LINE_NSUBR_ARITY);
  return v;
}

inline LispObject run_ssubr(LispObject f, int n) {
  LispObject* a = hot_contig_top(hot_stacks[HOT_VALUE], static_cast<std::uint32_t>(n));
  return reinterpret_cast<SsubrFn>(subr_entry(f))(n, a);
}

LispObject call_nsubr(LispObject f, int n) {
  LispObject v = run_nsubr(f, n);
  hot_drop(hot_stacks[HOT_VALUE], static_cast<std::uint32_t>(n));
  return v;
}

LispObject call_ssubr(LispObject f, int n) {
  LispObject v = run_ssubr(f, n);
  hot_drop(hot_stacks[HOT_VALUE], static_cast<std::uint32_t>(n));
  return v;
}

LispObject run_compiled_in(LispObject xsubr, LispObject env) {
  if (run_compiled == nullptr) lisp_error("no byte-code machine to run:", xsubr);
  GcProtect gp(xsubr);
  EnvChainScope scope(env);
  return run_compiled(xsubr);
}

// Calls the illegal-function hook g with f inserted below the n arguments,
// the hook variable bound to nil so that the hook cannot re-enter itself.
LispObject call_illegal_function_hook(LispObject g, LispObject f, int n) {
  stack_reverse_top(value_stack, n);
  stack_push(value_stack, f);
  stack_reverse_top(value_stack, n + 1);
  GcProtect gp(g);
  BindScope scope;
  bind(sym_illegal_function_hook, NIL);
  arg_count = static_cast<std::int16_t>(n + 1);
  return apply_stacked(g);
}

// f cannot be called: the illegal-function hook gets it when the hook is a
// function, otherwise message is signalled with f.
LispObject illegal_function(LispObject f, int n, const char* message) {
  LispObject g = symbol_value(sym_illegal_function_hook);
  if (n < INT16_MAX && functionp(g)) return call_illegal_function_hook(g, f, n);
  lisp_error(message, f);
}

// Dispatch on the kind of f once the symbol level is resolved.
LispObject apply_function(LispObject name, LispObject f, int n) {
  if (f == NIL) lisp_error("no function definition:", name);
  switch (lisp_type_id(f)) {
    case TID_SSUBR:
      return call_ssubr(f, n);
    case TID_NSUBR:
      return call_nsubr(f, n);
    case TID_CONS:
      if (car_ref(f) == sym_lambda) return apply_lambda(f, n);
      break;
    case TID_XSUBR:
      return run_compiled_in(f, NIL);
    case TID_CLOSURE: {
      LispObject procedure = closure_procedure(f);
      if (!typep(procedure, TID_XSUBR)) lisp_error("bad closure procedure:", procedure);
      return run_compiled_in(procedure, closure_environment(f));
    }
    default:
      break;
  }
  return illegal_function(f, n, "illegal function:");
}

LispObject apply_traced(LispObject name, LispObject f, int n) {
  GcProtect gp(f);
  bool traced = trace_hooks.entry(name, f, T);
  arg_count = static_cast<std::int16_t>(n);
  LispObject v = apply_function(name, f, n);
  GcProtect gv(v);
  trace_hooks.exit(traced, v);
  return v;
}

// ---- eval of a cons ----------------------------------------------------------------

LispObject eval_fsubr(LispObject f, LispObject args) {
  if (warn_fsubr_eval_enabled) {
    msg_text("; *** WARNING: fsubr in eval\n", MsgStream::TerminalIo);
    symbol_value(sym_warned_fsubr_eval) = subr_symbol(f);
  }
  FsubrFn entry = reinterpret_cast<FsubrFn>(subr_entry(f));
  if (!sys_trace_enabled || trace_hooks.entry == nullptr) return entry(args);
  bool traced = trace_hooks.entry(subr_symbol(f), f, args);
  LispObject v = entry(args);
  stack_push(value_stack, v);  // kept alive while the exit hook prints
  trace_hooks.exit(traced, v);
  stack_drop(value_stack, 1);
  return v;
}

// The operator's value f applied to the argument forms: a macro gets the
// forms unevaluated and its expansion is evaluated; a special form gets the
// form list; everything else gets the evaluated arguments through apply.
LispObject apply_form(LispObject f, LispObject args) {
  std::int16_t type = lisp_type_id(f);
  if (type == TID_CONS && car_ref(f) == sym_macro) {
    push_args(args);
    return eval(apply_stacked(cdr_ref(f)));
  }
  if (type == TID_FSUBR) return eval_fsubr(f, args);
  push_evaluated_args(args);
  return apply_stacked(f);
}

// Evaluates the argument forms onto the value stack and answers their
// number; the argument-form list is the cdr of a form that eval_cons keeps
// on the value stack, but a form may rewrite itself while its arguments are
// evaluated, so the walk protects its own position.
__attribute__((always_inline)) inline int push_argument_values(LispObject forms) {
  GcProtectLater gp(forms);
  int n = 0;
  for (; consp(forms); forms = cdr_ref(forms)) {
    count_argument(n);
    LispObject a = car_ref(forms);
    // nil, numbers and (with no eval hook on) symbols evaluate without
    // running code or allocating; anything else may, so the walk's
    // position is protected from then on.
    LispObject v = a;
    if (a != NIL && !(a & 1u)) {
      if (!eval_hook_enabled && page_of(a)->nd_tid == TID_SYMBOL) {
        v = symbol_value(a);
      } else {
        gp.arm();
        v = eval(a);
      }
    }
    hot_push(hot_stacks[HOT_VALUE], v);
  }
  if (forms != NIL) bad_formals_tail(forms);
  return n;
}

__attribute__((always_inline)) inline LispObject eval_cons(LispObject x) {
  check_native_depth();
  // No depth scopes here: a jump cuts the value and save stacks back to its
  // target context's snapshot before it unwinds the native frames.
  hot_push(hot_stacks[HOT_VALUE], x);
  poll_user_break();
  LispObject op = car_ref(x);
  LispObject result = x;  // lambda and macro expressions evaluate to themselves
  if (op != sym_lambda && op != sym_macro) {
    LispObject f = eval(op);
    hot_push(hot_stacks[HOT_SAVE], f);
    if (f == NIL) lisp_error("no function definition:", op);
    // The common kinds go straight to their callers; everything else, and
    // every kind while tracing, takes the general path through the door.
    std::int16_t type = lisp_type_id(f);
    if (sys_trace_enabled) [[unlikely]] {
      result = apply_form(f, cdr_ref(x));
    } else if (type == TID_SSUBR || type == TID_NSUBR) {
      // A built-in function: the same checks and conventions as through
      // the door, without its symbol and trace steps; its arguments and
      // the form leave the value stack together.
      int n = push_argument_values(cdr_ref(x));
      arg_count = static_cast<std::int16_t>(n);
      result = type == TID_NSUBR ? run_nsubr(f, n) : run_ssubr(f, n);
      hot_drop(hot_stacks[HOT_SAVE], 1);
      hot_drop(hot_stacks[HOT_VALUE], static_cast<std::uint32_t>(n) + 1);
      return result;
    } else if (type == TID_FSUBR && !warn_fsubr_eval_enabled) {
      result = reinterpret_cast<FsubrFn>(subr_entry(f))(cdr_ref(x));
    } else if (type == TID_CONS && car_ref(f) == sym_lambda) {
      int n = push_argument_values(cdr_ref(x));
      arg_count = static_cast<std::int16_t>(n);
      result = run_lambda(f, n);
    } else {
      result = apply_form(f, cdr_ref(x));
    }
    hot_drop(hot_stacks[HOT_SAVE], 1);
  }
  hot_drop(hot_stacks[HOT_VALUE], 1);
  return result;
}

LispObject eval_through_hook(LispObject x, LispObject hook) {
  stack_push(value_stack, x);
  arg_count = 1;
  return apply_stacked(hook);
}

}  // namespace

// ---- the door ------------------------------------------------------------------------

LispObject eval_form(LispObject x) {
  if (!heapp(x)) return x;
  std::int16_t type = lisp_type_id(x);
  if (type == TID_LONGNUM) return x;
  if (eval_hook_enabled) [[unlikely]] {
    LispObject hook = symbol_value(sym_eval_hook);
    if (functionp(hook)) return eval_through_hook(x, hook);
  }
  if (type == TID_SYMBOL) return symbol_value(x);
  return eval_compound(x);
}

LispObject eval_compound(LispObject x) {
  if (page_of(x)->nd_tid != TID_CONS) return x;
  return eval_cons(x);
}

LispObject apply_stacked(LispObject f) {
  StackedArguments args;
  const int n = args.n;
  LispObject name = NIL;
  if (symbolp(f)) {
    name = f;
    f = symbol_value(f);
  }
  if (sys_trace_enabled && trace_hooks.entry != nullptr) [[unlikely]]
    return apply_traced(name, f, n);
  return apply_function(name, f, n);
}

LispObject apply_lambda_stacked(LispObject lambda) {
  StackedArguments args;
  return apply_lambda(lambda, args.n);
}

LispObject apply_illegal_function_hook(LispObject f, const char* message) {
  StackedArguments args;
  return illegal_function(f, args.n, message);
}

LispObject apply(LispObject f, int argc, LispObject* argv) {
  GcProtect gp(f);
  push_words(argv, static_cast<std::size_t>(argc));
  return apply_stacked(f);
}

LispObject call(LispObject f) {
  arg_count = 0;
  return apply_stacked(f);
}

LispObject call(LispObject f, LispObject a) {
  GcProtect gp(f, a);
  stack_push(value_stack, a);
  arg_count = 1;
  return apply_stacked(f);
}

LispObject call(LispObject f, LispObject a, LispObject b) {
  GcProtect gp(f, a, b);
  stack_push(value_stack, a);
  stack_push(value_stack, b);
  arg_count = 2;
  return apply_stacked(f);
}

LispObject call(LispObject f, LispObject a, LispObject b, LispObject c) {
  GcProtect gp(f, a, b, c);
  stack_push(value_stack, a);
  stack_push(value_stack, b);
  stack_push(value_stack, c);
  arg_count = 3;
  return apply_stacked(f);
}

// The hook may run arbitrary code, so the registers of the interrupted
// native caller are saved around it.
bool call_hook(LispObject sym, std::initializer_list<LispObject> args) {
  LispObject hook = symbol_value(sym);
  if (!functionp(hook)) return false;
  GcProtect gp(hook);
  save_registers();
  {
    push_words(args.begin(), args.size());
    std::int16_t n = arg_count;
    BindScope scope;
    bind(sym, NIL);
    arg_count = n;
    apply_stacked(hook);
  }
  restore_registers();
  return true;
}

void push_evaluated_args(LispObject forms) { arg_count = static_cast<std::int16_t>(push_argument_values(forms)); }

void push_args(LispObject list) {
  GcProtect gp(list);
  int n = 0;
  for (; consp(list); list = cdr_ref(list)) {
    count_argument(n);
    stack_push(value_stack, car_ref(list));
  }
  if (list != NIL) bad_formals_tail(list);
  arg_count = static_cast<std::int16_t>(n);
}

bool functionp(LispObject f) {
  if (symbolp(f)) f = symbol_value(f);
  return direct_function_p(f);
}

CompiledRunner run_compiled = nullptr;

// ---- the user-break poll -------------------------------------------------------------

std::int32_t break_counter = 0;

void user_break_check() {
  break_counter = 512;
  if (host_user_break()) keyboard_break(false);
}
