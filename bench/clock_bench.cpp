// The cycle clock's usual path: a charge that crosses no frame boundary,
// the sound side's update included.
#include <benchmark/benchmark.h>

#include "runtime/runtime_private.h"

namespace {

void BM_WaitCyclesWithinAFrame(benchmark::State &state) {
  for (auto _ : state) {
    rt_WaitCycles(11);
    __rt_expendedcycles = 0;  // never reach the frame boundary
  }
  benchmark::DoNotOptimize(__rt_TotalCycles);
}
BENCHMARK(BM_WaitCyclesWithinAFrame);

}  // namespace
