// libFuzzer target for the byte-code machines: every input is decoded into
// a module (the format is module_input.h's), made into a compiled function
// and applied inside an error context, on the S machine for a sis module
// and on the L machine otherwise.  Lisp errors are expected; crashes,
// sanitizer reports, kernel assertions, hangs and a kernel left unsound
// after the run are faults.
//
// Random code loops easily, so every run is bounded by the host's break
// poll: the host answers "break" to the run's first poll, and with no break
// hook installed the keyboard-break handler ends the run with a Lisp error.
// The instruction count bounds the memory a run can take as well.
//
// After each run the kernel must be as it was: the stacks back at their
// depths, no environment chain, the value stack's top written back; a
// collection runs over the whole heap, and interpreted and compiled calls
// still answer right.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kern/dm/dms.h"
#include "kern/dm/gc.h"
#include "kern/fns/lreal.h"
#include "kern/fns/lvector.h"
#include "kern/fns/module.h"
#include "kern/fns/xsubr.h"
#include "kern/io/print.h"
#include "kern/src/bind.h"
#include "kern/src/cntx.h"
#include "kern/src/cons.h"
#include "kern/src/err.h"
#include "kern/src/eval.h"
#include "kern/src/hash.h"
#include "kern/src/inisym.h"
#include "kern/src/stack.h"
#include "kern/src/symbol.h"
#include "kern/src/trace.h"
#include "tools/fuzz/host.h"
#include "tools/fuzz/kernel.h"
#include "tools/fuzz/module_input.h"

namespace {

using namespace module_input;

// A machine activation asks the host after every 8192 instructions (L) or
// 512 (S): a run breaks at its first poll.  That bounds its memory too: the
// most one instruction can take is a new frame of 32767 locals, so 8192
// instructions of a recursion that enters such frames hold about 512 MB.
constexpr int BREAK_POLLS = 0;
// Longer code gains nothing that shorter code cannot show.
constexpr std::size_t LONGEST_INPUT = 4096;

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "module_fuzz: %s\n", what);
  std::abort();
}

// ---- the palette -----------------------------------------------------------------

LispObject palette = NIL;          // vector, indexed by PaletteIndex
LispObject palette_symbols = NIL;  // vector of the fz- symbols
LispObject palette_values = NIL;   // what each gets back before a run
LispObject palette_flags = NIL;    // and its flag word
LispObject check_closure = NIL;    // fz-closure's value, called after each run
LispObject check_sis = NIL;        // fz-sis's value
GC_PROTECT_STATIC(palette);
GC_PROTECT_STATIC(palette_symbols);
GC_PROTECT_STATIC(palette_values);
GC_PROTECT_STATIC(palette_flags);
GC_PROTECT_STATIC(check_closure);
GC_PROTECT_STATIC(check_sis);

int symbol_count = 0;

LispObject& slot(int i) { return vector_elt(palette, i); }

// A symbol of the palette: interned once, given value before every run.
LispObject palette_symbol(const char* name, LispObject value) {
  GcProtect gp(value);
  LispObject s = intern_oxa(name);
  vector_elt(palette_symbols, symbol_count) = s;
  vector_elt(palette_values, symbol_count) = value;
  vector_elt(palette_flags, symbol_count) = make_fixnum(symbol_flags(s));
  ++symbol_count;
  return s;
}

LispObject builtin(const char* name) { return symbol_value(find_oxa(name)); }

LispObject list2(LispObject a, LispObject b) {
  GcProtect gp(a, b);
  LispObject tail = cons(b, NIL);
  return cons(a, tail);
}

LispObject list3(LispObject a, LispObject b, LispObject c) {
  GcProtect gp(a, b, c);
  LispObject tail = list2(b, c);
  return cons(a, tail);
}

// A compiled function over code and literals (symbols, so nothing needs
// protecting while the module is made), named name.
LispObject compiled(const Writer& w, std::initializer_list<LispObject> literals, bool sis, LispObject name) {
  LispObject m = make_module(static_cast<std::int64_t>(w.code.size()), static_cast<std::int64_t>(literals.size()), sis);
  GcProtect gp(m, name);
  std::memcpy(module_code(m), w.code.data(), w.code.size());
  int i = 0;
  for (LispObject l : literals) module_literals(m)[i++] = l;
  LispObject x = make_xsubr(m, 0);
  xsubr_of(x)->name = name;
  return x;
}

Writer code() { return Writer{}; }

// (lambda (x y) (cons y x)), read from its parts.
LispObject make_lambda() {
  LispObject x = intern_oxa("x"), y = intern_oxa("y");
  LispObject body = list3(intern_oxa("cons"), y, x);
  GcProtect gp(body);
  LispObject params = list2(x, y);
  return list3(sym_lambda, params, body);
}

// The compiled functions of the palette, fixed code that the checks after
// each run call too.  None rewrites itself, so runs stay independent.
void make_compiled_functions(LispObject sym_car) {
  LispObject name = intern_oxa("fz-compiled");
  // (x y) -> x + y
  LispObject adder = compiled(code().op(OP_ENTER).u8(2).u8(2).u8(2).u8(0)
                                  .op(OP_PUSHLOCAL).u8(0).op(OP_PUSHLOCAL).u8(1).op(OP_ADD).op(OP_RETURN),
                              {}, false, name);
  slot(P_XSUBR) = adder;
  palette_symbol("fz-compiled", adder);
  symbol_flags(name) |= SYM_PROFILED;  // so that profiling runs open entries
  vector_elt(palette_flags, symbol_count - 1) = make_fixnum(symbol_flags(name));
  // (&optional x) -> (cons captured x), one frame out: ENTER pushes its own.
  LispObject proc = compiled(code().op(OP_ENTER).u8(1).u8(0).u8(1).u8(0)
                                 .op(OP_PUSHEVAR).u8(1).u8(0).op(OP_PUSHLOCAL).u8(0).op(OP_CONS).op(OP_RETURN),
                             {}, false, intern_oxa("fz-closure"));
  GcProtect gp(proc);
  LispObject frame_items = make_vector(1, make_fixnum(10));
  LispObject env = cons(frame_items, NIL);
  check_closure = make_closure(proc, env);
  palette_symbol("fz-closure", check_closure);
  // (x) -> (car x), on the S machine.
  check_sis = compiled(code().op(OP_ENTER).u8(1).u8(1).u8(1).u8(0).op(OP_PUSHLOCAL).u8(0)
                           .op(OP_CALLSYM).u8(1).u16(0).op(OP_RETURN),
                       {sym_car}, true, intern_oxa("fz-sis"));
  palette_symbol("fz-sis", check_sis);
}

void make_palette() {
  palette = make_vector(PALETTE_SIZE);
  palette_symbols = make_vector(PALETTE_SIZE);
  palette_values = make_vector(PALETTE_SIZE);
  palette_flags = make_vector(PALETTE_SIZE);
  slot(P_T) = T;
  slot(P_ZERO) = make_fixnum(0);
  slot(P_ONE) = make_fixnum(1);
  slot(P_MINUS_ONE) = make_fixnum(-1);
  slot(P_SHORTNUM_MAX) = make_fixnum(INT32_MAX >> 1);
  slot(P_INT32_MAX) = make_fixnum(INT32_MAX);
  slot(P_INT32_MIN) = make_fixnum(INT32_MIN);
  slot(P_SYM_CAR) = palette_symbol("fz-car", builtin("car"));
  slot(P_SYM_CONS) = palette_symbol("fz-cons", builtin("cons"));
  slot(P_SYM_LIST) = palette_symbol("fz-list", builtin("list"));
  slot(P_SYM_PLUS) = palette_symbol("fz-plus", builtin("+"));
  slot(P_LAMBDA) = make_lambda();
  slot(P_SYM_LAMBDA) = palette_symbol("fz-lambda", slot(P_LAMBDA));
  make_compiled_functions(slot(P_SYM_CAR));
  slot(P_SYM_COMPILED) = intern_oxa("fz-compiled");
  slot(P_SYM_CLOSURE) = intern_oxa("fz-closure");
  slot(P_SYM_SIS) = intern_oxa("fz-sis");
  slot(P_SYM_UNBOUND) = palette_symbol("fz-unbound", NIL);
  slot(P_SYM_GC) = palette_symbol("fz-gc", builtin("gc"));
  slot(P_SYM_APPLY) = palette_symbol("fz-apply", builtin("apply"));
  slot(P_SYM_THROW) = palette_symbol("fz-throw", builtin("throw"));
  slot(P_SYM_IDENTITY) = palette_symbol("fz-identity", builtin("identity"));
  slot(P_SYM_VECTOR) = palette_symbol("fz-vector", builtin("vector"));
  slot(P_STRING) = make_string_copy("fuzz");
  slot(P_LIST) = list3(make_fixnum(1), make_fixnum(2), make_fixnum(3));
  slot(P_SYMBOL_LIST) = list2(slot(P_SYM_CAR), slot(P_SYM_LIST));
  LispObject x = make_string_copy("x");
  GcProtect gp(x);
  LispObject v = make_vector(3);
  vector_elt(v, 0) = make_fixnum(1);
  vector_elt(v, 1) = slot(P_SYM_PLUS);
  vector_elt(v, 2) = x;
  slot(P_VECTOR) = v;
  slot(P_DOTTED) = cons(make_fixnum(1), make_fixnum(2));
  LispObject a = palette_symbol("fz-a", NIL);
  LispObject b = palette_symbol("fz-b", NIL);
  LispObject c = palette_symbol("fz-c", NIL);
  LispObject after = list2(intern_oxa("/"), c);
  GcProtect ga(after);
  LispObject params = cons(b, after);
  slot(P_DYN_PARAMETERS) = cons(a, params);
  slot(P_REAL) = make_real(1.5);
  slot(P_SYM_VARIABLE) = a;
}

void reset_palette_symbols() {
  for (int i = 0; i < symbol_count; ++i) {
    LispObject s = vector_elt(palette_symbols, i);
    symbol_value(s) = vector_elt(palette_values, i);
    symbol_flags(s) = static_cast<std::uint16_t>(fixnum_value(vector_elt(palette_flags, i)));
  }
}

// ---- decoding ----------------------------------------------------------------------

struct Input {
  std::uint8_t flags = 0;
  int env_depth = 0;
  std::uint16_t entry = 0;
  std::uint8_t args[MAX_ARGS] = {};
  int arg_count = 0;
  std::uint8_t literals[MAX_LITERALS] = {};
  int literal_count = 0;
  const std::uint8_t* code = nullptr;
  std::size_t code_length = 0;
};

Input decode(const std::uint8_t* data, std::size_t size) {
  std::size_t p = 0;
  auto next = [&]() -> std::uint8_t { return p < size ? data[p++] : 0; };
  Input in;
  std::uint8_t b0 = next(), b1 = next();
  in.flags = b0 & 0x0F;
  in.arg_count = (b0 >> ARG_SHIFT) & MAX_ARGS;
  in.literal_count = b1 & MAX_LITERALS;
  in.env_depth = (b1 >> ENV_SHIFT) & MAX_ENV_DEPTH;
  in.entry = next();
  in.entry = static_cast<std::uint16_t>(in.entry | (next() << 8));
  for (int i = 0; i < in.arg_count; ++i) in.args[i] = next() % PALETTE_SIZE;
  for (int i = 0; i < in.literal_count; ++i) in.literals[i] = next() % PALETTE_SIZE;
  in.code = data + p;
  in.code_length = size - std::min(p, size);
  return in;
}

// ---- one run -----------------------------------------------------------------------

// MODULE_FUZZ_SHOW in the environment: each run prints what it came to, the
// value or the error, so that a seed can be seen to do what it should.
const bool show_outcomes = std::getenv("MODULE_FUZZ_SHOW") != nullptr;

void show_outcome(bool returned, LispObject value) {
  if (returned) {
    std::fprintf(stderr, "value: %s\n", print_to_string(value).c_str());
  } else {
    LispObject m = last_fuzz_error();
    // A hard error (a stack limit) jumps out without a message.
    std::fprintf(stderr, "error: %s\n",
                 stringp(m) ? std::string(string_chars(m), string_length(m)).c_str() : "(none: a hard error)");
  }
}

LispObject make_run_module(const Input& in) {
  LispObject m = make_module(static_cast<std::int64_t>(in.code_length), in.literal_count, in.flags & SIS);
  std::uint8_t* code = module_code(m);
  for (std::size_t i = 0; i < in.code_length; ++i) code[i] = filtered_code_byte(in.code[i]);
  for (int i = 0; i < in.literal_count; ++i) module_literals(m)[i] = slot(in.literals[i]);
  return m;
}

// An environment chain of depth frames, new for each run (SETEVAR writes
// into it): a frame of three items, then one whose locals are on the locals
// stack (car nil), then a frame of one item.
LispObject make_environment(int depth) {
  LispObject env = NIL;
  GcProtect gp(env);
  for (int level = depth - 1; level >= 0; --level) {
    LispObject items = NIL;
    if (level == 0) {
      items = make_vector(3);
      for (int i = 0; i < 3; ++i) vector_elt(items, i) = make_fixnum(i + 1);
    } else if (level == 2) {
      items = make_vector(1, slot(P_STRING));
    }
    env = cons(items, env);
  }
  return env;
}

struct Depths {
  std::uint32_t value, save, control, locals, bind, trace;

  static Depths now() {
    return {stack_count(value_stack), stack_count(save_stack), stack_count(control_stack),
            stack_count(locals_stack), bind_depth(), stackp(trace_stack) ? stack_count(trace_stack) : 0};
  }
  bool operator==(const Depths&) const = default;
};

// Aborts naming each stack whose depth differs, with both depths.
void check_depths(const Depths& before, const char* when) {
  const Depths now = Depths::now();
  if (now == before) return;
  const struct {
    const char* name;
    std::uint32_t was, is;
  } stacks[] = {{"value", before.value, now.value},     {"save", before.save, now.save},
                {"control", before.control, now.control}, {"locals", before.locals, now.locals},
                {"bind", before.bind, now.bind},         {"trace", before.trace, now.trace}};
  for (const auto& s : stacks)
    if (s.was != s.is) std::fprintf(stderr, "module_fuzz: %s stack %u deep, was %u\n", s.name, s.is, s.was);
  fault(when);
}

// The top-level profile entry keeps the profiled calls finished under it as
// its children; a run's are dropped so that they do not pile up.
struct ProfileScope {
  LispObject saved = profile_list;
  LispObject children = NIL;
  GcProtect<2> gp{saved, children};
  ProfileScope() {
    if (consp(saved) && consp(car_ref(saved)) && consp(cdr_ref(car_ref(saved))))
      children = cdr_ref(cdr_ref(car_ref(saved)));
  }
  ~ProfileScope() {
    profile_list = saved;
    if (consp(saved) && consp(car_ref(saved)) && consp(cdr_ref(car_ref(saved))))
      cdr_ref(cdr_ref(car_ref(saved))) = children;
  }
};

void run(const Input& in) {
  LispObject m = make_run_module(in);
  LispObject f = NIL;
  GcProtect gp(m, f);
  const std::int32_t length = module_code_length(m);
  f = make_xsubr(m, in.entry % length);
  if (in.flags & CLOSURE) {
    LispObject env = make_environment(in.env_depth);
    f = make_closure(f, env);
  }
  ProfileScope profile;
  fast_link_enabled = (in.flags & FAST_LINK) != 0;
  xprofile_enabled = (in.flags & PROFILE) != 0;
  fuzz_host::break_after(BREAK_POLLS);
  // However the code returns, the run ends in a jump to this context, which
  // cuts every stack back: random code need not leave them balanced.
  LispObject value = NIL;
  bool returned = false;
  GcProtect gv(value);
  run_in_error_context(
      [&]() -> LispObject {
        for (int i = 0; i < in.arg_count; ++i) stack_push(value_stack, slot(in.args[i]));
        arg_count = static_cast<std::int16_t>(in.arg_count);
        value = apply_stacked(f);
        returned = true;
        lisp_error("fuzz run returned");
      },
      NIL);
  fuzz_host::break_after(-1);
  fast_link_enabled = false;
  xprofile_enabled = false;
  if (show_outcomes) show_outcome(returned, value);
  clear_last_fuzz_error();
}

// ---- soundness after a run -----------------------------------------------------------

LispObject call_checked(LispObject f, std::initializer_list<LispObject> args) {
  LispObject v = NIL;
  bool failed = true;
  run_in_error_context(
      [&]() -> LispObject {
        for (LispObject a : args) stack_push(value_stack, a);
        arg_count = static_cast<std::int16_t>(args.size());
        v = apply_stacked(f);
        failed = false;
        return NIL;
      },
      NIL);
  if (failed) fault("a call after the run signalled an error");
  return v;
}

void check_sound(const Depths& before) {
  if (fuzz_host::assertion_reported()) fault("the kernel reported a failed assertion");
  check_depths(before, "a stack is not back at its depth after the run");
  if (env_chain != NIL) fault("the environment chain register is not nil");
  if (stack_node(value_stack)->flags & STK_CACHED) fault("the value stack's top is still cached");
  collect("fuzz check");
  // ((lambda (x y) (cons y x)) 1 2) interpreted
  LispObject v = call_checked(slot(P_LAMBDA), {make_fixnum(1), make_fixnum(2)});
  if (!consp(v) || car_ref(v) != make_fixnum(2) || cdr_ref(v) != make_fixnum(1))
    fault("an interpreted call answers wrong");
  if (run_compiled != nullptr) {
    if (call_checked(slot(P_XSUBR), {make_fixnum(20), make_fixnum(22)}) != make_fixnum(42))
      fault("the compiled adder answers wrong");
    v = call_checked(check_closure, {make_fixnum(5)});
    if (!consp(v) || car_ref(v) != make_fixnum(10) || cdr_ref(v) != make_fixnum(5))
      fault("the compiled closure answers wrong");
    if (call_checked(check_sis, {slot(P_LIST)}) != make_fixnum(1)) fault("the sis function answers wrong");
  }
  check_depths(before, "a stack is not back at its depth after the checks");
}

void start_once() {
  if (kernel_startup_state == 2) return;
  start_fuzz_kernel();
  make_palette();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  start_once();
  if (size > LONGEST_INPUT) return 0;
  Input in = decode(data, size);
  if (in.code_length == 0) return 0;  // an xsubr needs an entry inside its code
  reset_palette_symbols();
  fuzz_host::clear_assertion_report();
  const Depths before = Depths::now();
  run(in);
  reset_palette_symbols();
  check_sound(before);
  return 0;
}
