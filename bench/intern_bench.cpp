// Interning distinct names.  Every iteration interns the same 100,000 names
// into a fresh table of the size of the :OXA table, so each intern creates
// a symbol and the chains grow as they do when a large program loads.
#include <benchmark/benchmark.h>

#include <string>

#include "kern/dm/dms.h"
#include "kern/dm/gc.h"
#include "kern/fns/lvector.h"
#include "kern/src/hash.h"

namespace {

constexpr int kNames = 100'000;
constexpr int kBuckets = 1999;

// The name strings, made once and held in a vector (a GC root here).
LispObject names = NIL;
GC_PROTECT_STATIC(names);

void make_names() {
  names = make_vector(kNames);
  for (int i = 0; i < kNames; ++i) {
    std::string name = "bench-symbol-" + std::to_string(i);
    LispObject s = make_string_copy(name.c_str());
    vector_elt(names, i) = s;
  }
}

void BM_InternDistinctNames(benchmark::State& state) {
  if (names == NIL) make_names();
  LispObject table = NIL;
  GcProtect gp(table);
  for (auto _ : state) {
    state.PauseTiming();
    table = make_vector(kBuckets);
    state.ResumeTiming();
    for (int i = 0; i < kNames; ++i) benchmark::DoNotOptimize(intern_in(vector_elt(names, i), table, false));
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_InternDistinctNames)->Unit(benchmark::kMillisecond);

}  // namespace
