// Compiled code against the interpreter on the same two programs: a doubly
// recursive Fibonacci (calls and fixnum arithmetic; the compiled one calls
// itself through its global name with LINKCALL, fast links on) and a
// counting loop (LOOP reassigning the locals).  The compiled functions are
// hand-assembled here by a small emitter; the interpreted ones are defun'd
// from source text.  One iteration is fib 20, or a loop of 10^6 steps.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "kern/bc/opcodes.h"
#include "kern/dm/dms.h"
#include "kern/fns/module.h"
#include "kern/fns/xsubr.h"
#include "kern/io/reader.h"
#include "kern/src/cons.h"
#include "kern/src/eval.h"
#include "kern/src/hash.h"
#include "kern/src/symbol.h"

namespace {

constexpr int kFib = 20;
constexpr int kFibValue = 6765;
constexpr int kCount = 1'000'000;

// ---- the emitter -----------------------------------------------------------------

struct Emitter {
  std::vector<std::uint8_t> code;
  std::vector<LispObject> literals;  // symbols, kept alive by their package

  Emitter& op(std::uint8_t opcode) {
    code.push_back(opcode);
    return *this;
  }
  Emitter& u8(int v) {
    code.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  Emitter& u16(int v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
  int here() const { return static_cast<int>(code.size()); }
  // The literal index of a symbol, added on first use.
  int literal(LispObject symbol) {
    for (std::size_t i = 0; i < literals.size(); ++i)
      if (literals[i] == symbol) return static_cast<int>(i);
    literals.push_back(symbol);
    return static_cast<int>(literals.size() - 1);
  }
  Emitter& enter(int locals, int required, int positional) {
    return op(OP_ENTER).u8(locals).u8(required).u8(positional).u8(0);
  }
  // A forward JUMPNIL; land() makes it jump to the place land is called at.
  int jump_nil() {
    int at = here();
    op(OP_JUMPNIL).u16(0);
    return at;
  }
  void land(int at) {
    int rel = here() - (at + 3);
    code[at + 1] = static_cast<std::uint8_t>(rel & 0xFF);
    code[at + 2] = static_cast<std::uint8_t>((rel >> 8) & 0xFF);
  }

  // A compiled function named name over the code, entry at offset 0.
  LispObject function(LispObject name) const {
    LispObject m = make_module(static_cast<std::int64_t>(code.size()), static_cast<std::int64_t>(literals.size()), false);
    GcProtect gp(m, name);
    std::memcpy(module_code(m), code.data(), code.size());
    for (std::size_t i = 0; i < literals.size(); ++i) module_literals(m)[i] = literals[i];
    LispObject x = make_xsubr(m, 0);
    xsubr_of(x)->name = name;
    return x;
  }
};

// (defun fib (n) (if (< n 2) n (+ (fib (- n 1)) (fib (- n 2))))), calling
// itself through the value of its name.
LispObject compiled_fib(LispObject name) {
  Emitter e;
  int self = e.literal(name);
  e.enter(1, 1, 1).op(OP_PUSHLOCAL).u8(0).op(OP_PUSHBYTE).u8(2).op(OP_LT);
  int recurse = e.jump_nil();
  e.op(OP_PUSHLOCAL).u8(0).op(OP_RETURN);
  e.land(recurse);
  e.op(OP_PUSHLOCAL).u8(0).op(OP_PUSHBYTE).u8(1).op(OP_SUB).op(OP_LINKCALL).u8(1).u16(self).u16(1);
  e.op(OP_PUSHLOCAL).u8(0).op(OP_PUSHBYTE).u8(2).op(OP_SUB).op(OP_LINKCALL).u8(1).u16(self).u16(1);
  e.op(OP_ADD).op(OP_RETURN);
  return e.function(name);
}

// (defun count (n) (let ((i 0)) (while (< i n) (setq i (1+ i))) i)), the
// loop a LOOP back to the test with the locals n and i + 1.
LispObject compiled_count(LispObject name) {
  Emitter e;
  e.enter(2, 1, 1).op(OP_PUSHBYTE).u8(0).op(OP_SETLOCAL).u8(1);
  int test = e.here();
  e.op(OP_PUSHLOCAL).u8(1).op(OP_PUSHLOCAL).u8(0).op(OP_LT);
  int done = e.jump_nil();
  e.op(OP_PUSHLOCAL).u8(0).op(OP_PUSHLOCAL).u8(1).op(OP_INC).op(OP_LOOP).u8(2).u16(test);
  e.land(done);
  e.op(OP_PUSHLOCAL).u8(1).op(OP_RETURN);
  return e.function(name);
}

// ---- set-up ----------------------------------------------------------------------

LispObject eval_text(const char* text) {
  LispObject s = make_string_copy(text);
  GcProtect gs(s);
  LispObject form = car_ref(read_from_string(s, true, NIL, 0, string_length(s), false));
  GcProtect gp(form);
  return eval(form);
}

void define_functions() {
  static bool done = false;
  if (done) return;
  done = true;
  LispObject fib = intern_oxa("bench-xfib");
  symbol_value(fib) = compiled_fib(fib);
  LispObject count = intern_oxa("bench-xcount");
  symbol_value(count) = compiled_count(count);
  eval_text("(defun bench-ifib (n) (if (< n 2) n (+ (bench-ifib (- n 1)) (bench-ifib (- n 2)))))");
  eval_text("(defun bench-icount (n) (let ((i 0)) (while (< i n) (setq i (1+ i))) i))");
}

// One call of the function named name with the fixnum argument n.
LispObject call_named(const char* name, std::int32_t n) {
  LispObject f = symbol_value(find_oxa(name));
  return call(f, make_fixnum(n));
}

// Runs the benchmark's calls, fast links on for all of them (the
// interpreter ignores the switch); a kernel without a byte-code machine
// skips the compiled ones.
void run(benchmark::State& state, const char* name, std::int32_t n, std::int32_t expected, bool compiled) {
  define_functions();
  if (compiled && run_compiled == nullptr) {
    state.SkipWithError("no byte-code machine");
    return;
  }
  fast_link_enabled = true;
  for (auto _ : state) {
    LispObject v = call_named(name, n);
    if (v != make_fixnum(expected)) {
      state.SkipWithError("wrong result");
      break;
    }
  }
  fast_link_enabled = false;
}

void BM_FibCompiled(benchmark::State& state) { run(state, "bench-xfib", kFib, kFibValue, true); }
void BM_FibInterpreted(benchmark::State& state) { run(state, "bench-ifib", kFib, kFibValue, false); }
void BM_CountCompiled(benchmark::State& state) { run(state, "bench-xcount", kCount, kCount, true); }
void BM_CountInterpreted(benchmark::State& state) { run(state, "bench-icount", kCount, kCount, false); }

}  // namespace

BENCHMARK(BM_FibCompiled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FibInterpreted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountCompiled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountInterpreted)->Unit(benchmark::kMillisecond);
