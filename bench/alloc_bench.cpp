// Allocation and collection of short-lived conses: the pool hands out
// nodes until it runs dry, then collects (the cons pool collects before it
// grows), so the loop measures both halves of a cons's life.
#include <benchmark/benchmark.h>

#include "kern/dm/gc.h"
#include "kern/fns/lcons.h"

namespace {

constexpr int kConses = 10'000'000;

void BM_ShortLivedConses(benchmark::State& state) {
  std::int32_t collections = gc_count;
  for (auto _ : state) {
    for (int i = 0; i < kConses; ++i) benchmark::DoNotOptimize(cons(make_shortnum(i), NIL));
  }
  state.SetItemsProcessed(state.iterations() * kConses);
  state.counters["collections"] =
      benchmark::Counter(gc_count - collections, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ShortLivedConses)->Unit(benchmark::kMillisecond);

}  // namespace
