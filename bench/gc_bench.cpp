// Full collections over about 100 MB of live conses (6.25 million cells):
// the cost of marking and sweeping a large heap that survives, the case a
// program with much live data pays at every collection.  Two shapes: one
// long list, marked along its cdrs, and the same cells as a list of short
// lists, whose cars lead to further lists.  Beside them, a collection of
// the kernel's own heap alone.
#include <benchmark/benchmark.h>

#include "kern/dm/dm.h"
#include "kern/dm/gc.h"
#include "kern/fns/lcons.h"
#include "kern/src/cage.h"

namespace {

constexpr int kCells = 6'250'000;  // 16 bytes each
constexpr int kRowLength = 10;

LispObject live = NIL;
GC_PROTECT_STATIC(live);

void make_flat_list() {
  live = NIL;
  for (int i = 0; i < kCells; ++i) live = cons(make_shortnum(i), live);
}

// Rows of kRowLength cells, each row held by one cell of the spine.
void make_rows() {
  live = NIL;
  constexpr int rows = kCells / (kRowLength + 1);
  for (int r = 0; r < rows; ++r) {
    LispObject row = NIL;
    GcProtect gp(row);
    for (int i = 0; i < kRowLength; ++i) row = cons(make_shortnum(i), row);
    live = cons(row, live);
  }
}

// Nothing but what the kernel holds after start-up: the cost every
// collection pays, however little the program keeps.
void make_nothing() { live = NIL; }

template <void (*Make)()>
void BM_FullCollection(benchmark::State& state) {
  Make();
  collect("settle");  // the pool grows to its usage marks once
  std::int32_t collections = gc_count;
  GcTimes before = gc_times();
  for (auto _ : state) collect("bench");
  // Where the time goes, per collection, in milliseconds.
  const GcTimes& after = gc_times();
  auto per_collection = [&](double total_after, double total_before) {
    return benchmark::Counter((total_after - total_before) / (gc_count - collections));
  };
  state.counters["age_ms"] = per_collection(after.age, before.age);
  state.counters["mark_ms"] = per_collection(after.mark, before.mark);
  state.counters["sweep_ms"] = per_collection(after.sweep, before.sweep);
  state.counters["ratio_ms"] = per_collection(after.ratio, before.ratio);
  state.counters["heap_mb"] = static_cast<double>(cage::bytes_in_use()) / (1 << 20);
  live = NIL;
  collect("bench done");
}
BENCHMARK_TEMPLATE(BM_FullCollection, make_nothing)->Name("BM_FullCollection/kernel")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_FullCollection, make_flat_list)->Name("BM_FullCollection/list")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_FullCollection, make_rows)->Name("BM_FullCollection/rows")->Unit(benchmark::kMillisecond);

}  // namespace
