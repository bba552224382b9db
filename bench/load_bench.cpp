// Loading: the loader's read-evaluate loop over about 1 MB of text, as
// source (1,000 function definitions) and as compiled-file text (1,000
// module bodies of 1,000 code bytes each).  Each run reports the bytes
// loaded per second and the heap bytes one load allocates per byte of text,
// measured over one load during which no collection ran.
#include <benchmark/benchmark.h>

#include <string>

#include "kern/dm/dm.h"
#include "kern/dm/dms.h"
#include "kern/dm/dmseg.h"
#include "kern/dm/dmx.h"
#include "kern/dm/gc.h"
#include "kern/io/reader.h"
#include "kern/io/stream.h"
#include "kern/load/loader.h"
#include "kern/src/gcprotect.h"
#include "kern/src/symbol.h"

namespace {

constexpr int kFunctions = 1000;

std::string source_text() {
  std::string text;
  for (int i = 0; i < kFunctions; ++i) {
    const std::string n = std::to_string(i);
    text.append("(defun bench-load-fn-").append(n).append(" (x y)\n  ; a comment line that the reader skips\n");
    text.append("  (if (< x ").append(n).append(") (list x y \"a string literal ").append(n);
    text.append("\" (quote (a b c)))\n");
    // Padding forms, so that a definition is about 1 KB as a compiled
    // function of the same body would be.
    for (int k = 0; k < 22; ++k) text.append("    (setq y (cons (+ x ").append(std::to_string(k)).append(") (car y)))\n");
    text.append("    (bench-load-fn-").append(n).append(" (- x 1) y)))\n");
  }
  return text;
}

// Module bodies with four literals and 1,000 bytes of code (NOPs and a
// RETURN); the code is not run, the loader evaluates each module to itself.
std::string compiled_text() {
  std::string code(999, static_cast<char>(32));
  code.push_back(static_cast<char>(22));
  std::string text;
  for (int i = 0; i < kFunctions; ++i) {
    text.append("#").append(std::to_string(code.size())).append("m #(bench-load-fn-").append(std::to_string(i));
    text.append(" \"name\" 1 2) $").append(code).append("$\n");
  }
  return text;
}

// Live heap bytes: the fixed pools' nodes, the mixed kinds' bytes, the
// string bodies and the pages of module bodies.
std::int64_t heap_bytes() {
  std::int64_t bytes = string_memory_stats().in_use;
  bytes += static_cast<std::int64_t>(bytecode_area.pages_used()) * bytecode_area.psz;
  for (MemoryKind* k = MemoryKind::first(); k != nullptr; k = k->next)
    bytes += dynamic_cast<MixedKind*>(k) != nullptr ? k->used_count() : k->used_count() * k->node_size;
  return bytes;
}

LispObject load_text(LispObject text) {
  LispObject in = make_string_input_stream(text, 0, string_length(text));
  return load_stream(in, NIL, true);
}

// Heap bytes one load allocates per byte of text, with collections off
// for that load (a collection would count freed memory back); -1 when
// one ran all the same.
double allocated_per_byte(LispObject text) {
  collect_forced("bench");
  std::int32_t collections = gc_count;
  std::int64_t before = heap_bytes();
  LispObject nop = symbol_value(sym_gc_nop);
  symbol_value(sym_gc_nop) = T;
  load_text(text);
  symbol_value(sym_gc_nop) = nop;
  std::int64_t after = heap_bytes();
  if (gc_count != collections) return -1;
  return static_cast<double>(after - before) / string_length(text);
}

void run_load(benchmark::State& state, const std::string& text_chars) {
  LispObject text = make_string_copy(text_chars.data(), static_cast<std::int32_t>(text_chars.size()));
  GcProtect gp(text);
  double per_byte = allocated_per_byte(text);
  for (auto _ : state) benchmark::DoNotOptimize(load_text(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text_chars.size()));
  state.counters["text_bytes"] = static_cast<double>(text_chars.size());
  state.counters["alloc_per_byte"] = per_byte;
}

void BM_LoadSourceText(benchmark::State& state) { run_load(state, source_text()); }
BENCHMARK(BM_LoadSourceText)->Unit(benchmark::kMillisecond);

void BM_LoadCompiledText(benchmark::State& state) {
  if (dispatch_function('m') == NIL) {
    state.SkipWithError("no #m read macro in this build");
    return;
  }
  run_load(state, compiled_text());
}
BENCHMARK(BM_LoadCompiledText)->Unit(benchmark::kMillisecond);

}  // namespace
