// Starts the kernel once through the module's entry point, then runs the
// benchmarks in the same process.
#include <benchmark/benchmark.h>

#include "zizezo/ads.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  acrxEntryPoint(kInitAppMsg, nullptr);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
