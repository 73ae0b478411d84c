// The cycle clock's usual path: a charge that crosses no frame boundary,
// the sound side's update included, silent and with the sound live.
//
// The live figure needs Allegro's real sound driver, which needs its system
// driver, which needs an X display: scripts/bench runs this binary in a
// private X server with ALSA's null device. Without them it is skipped.
#include <benchmark/benchmark.h>

#include "runtime/runtime_private.h"
#include "sound/output_private.h"

namespace {

void BM_WaitCyclesWithinAFrame(benchmark::State &state) {
  const int32_t enabled = __ay_AudioEnabled;
  __ay_AudioEnabled = 0;
  for (auto _ : state) {
    rt_WaitCycles(11);
    __rt_expendedcycles = 0;  // never reach the frame boundary
  }
  __ay_AudioEnabled = enabled;
  benchmark::DoNotOptimize(__rt_TotalCycles);
}
BENCHMARK(BM_WaitCyclesWithinAFrame);

bool startSound() {
  static const bool live = [] {
    if (allegro_init() != 0) return false;
    __ay_Init();
    return __ay_AudioEnabled != 0;
  }();
  return live;
}

void BM_WaitCyclesSoundLive(benchmark::State &state) {
  if (!startSound()) {
    state.SkipWithError("no display or no sound device");
    return;
  }
  for (auto _ : state) {
    rt_WaitCycles(11);
    __rt_expendedcycles = 0;
    // Emulated time runs a hundred times faster than the device plays: the
    // latency control would double the buffers to their cap.
    __ay_SampleComparitor = 0;
  }
  benchmark::DoNotOptimize(__rt_TotalCycles);
}
BENCHMARK(BM_WaitCyclesSoundLive);

}  // namespace
