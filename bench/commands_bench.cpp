// The command engine over a drawing that already holds many entities: a
// LINE command from its items, a MOVE of one entity and its undo, each
// with the undo journal keeping what the command touched; beside them the
// copy of the whole drawing that a journal keeping whole drawings would
// take before every command.
#include <benchmark/benchmark.h>

#include "host/commands/engine.h"
#include "host/commands/journal.h"
#include "host/document.h"
#include "host/dwg/entities.h"
#include "host/sysvars.h"
#include "zizezo/ads.h"

namespace {

void fill(int n) {
  fesk::new_drawing();
  fesk::set_sysvar_int("CMDECHO", 0);  // the prompts' echo is not what is measured
  for (int i = 0; i < n; ++i) {
    std::vector<dwg::Group> g{dwg::Group::text(0, "LINE"), dwg::Group::text(8, "0"),
                              dwg::Group::point(10, {double(i), 0, 0}), dwg::Group::point(11, {double(i), 1, 0})};
    dwg::make_entity(fesk::drawing(), g);
  }
}

void BM_LineCommand(benchmark::State& state) {
  fill(static_cast<int>(state.range(0)));
  double a[3] = {0, 5, 0}, b[3] = {1, 6, 0};
  for (auto _ : state) {
    fesk::cmd::journal::GroupScope group;
    ads_command(RT_STR, "LINE", RT_POINT, a, RT_POINT, b, RT_STR, "", RT_NONE);
  }
  state.SetItemsProcessed(state.iterations());
  fesk::cmd::journal::clear();
}
BENCHMARK(BM_LineCommand)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_MoveAndUndo(benchmark::State& state) {
  fill(static_cast<int>(state.range(0)));
  double base[3] = {0, 0, 0}, to[3] = {1, 1, 0};
  for (auto _ : state) {
    {
      fesk::cmd::journal::GroupScope group;
      ads_command(RT_STR, "MOVE", RT_STR, "L", RT_STR, "", RT_POINT, base, RT_POINT, to, RT_NONE);
    }
    fesk::cmd::journal::undo_group();
  }
  fesk::cmd::journal::clear();
}
BENCHMARK(BM_MoveAndUndo)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_WholeDrawingCopy(benchmark::State& state) {
  fill(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    dwg::Drawing copy = fesk::drawing();
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_WholeDrawingCopy)->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
