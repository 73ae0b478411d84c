/*
 * Offline output: in place of an audio stream, the program pulls the chip's
 * samples itself (rtSim_RenderSamples). The samples due are those of the
 * emulated time charged since the offline start-up, ⌊ticks × 147 / 11818⌋
 * of them, the same conversion that times every queued write; a pull hands
 * out at most the due ones not yet handed out. The synthesis so never runs
 * ahead of the emulated time, and each write the program made within the
 * time charged is heard exactly at its sample: none is ever late, so
 * nothing needs catching up and there is no latency to control.
 *
 * The same samples can also be had band-limited (rtSim_RenderBandLimited):
 * from the same queue, generators and time, by the band-limited synthesis.
 *
 * Depends on the chip's start-up, the timed write queue and both
 * syntheses.
 */
#include <algorithm>

#include "sound/output_private.h"

namespace {

uint64_t ticksCounted;      // sound ticks since the offline start-up
uint32_t countedUpTo;       // __ay_TotalTime when they were last counted
uint64_t samplesHandedOut;  // since the offline start-up

}  // namespace

extern "C" {

// With the output disabled, the clock's updates only count the sound time
// (the two additions and one test of the Silent output); the pulls do the
// rest.
void __ay_InitOffline(void) {
  __ay_ResetChip();
  __ay_audiostream = nullptr;
  __ay_AudioEnabled = 0;
  __ay_StartGenerators();
  __ay_ResetBandLimited();
  ticksCounted = 0;
  countedUpTo = 0;
  samplesHandedOut = 0;
}

}  // extern "C"

namespace {

// Pulls at most `count` of the samples due through one of the syntheses:
// how many it made.
template <class Synthesise>
uint32_t pull(uint32_t count, Synthesise synthesise) {
  // The sound time is a 32-bit count that wraps about every 20 minutes;
  // its difference since the last pull is exact up to that long.
  ticksCounted += __ay_TotalTime - countedUpTo;
  countedUpTo = __ay_TotalTime;
  const uint64_t due = ay::ticksToSamples(ticksCounted) - samplesHandedOut;
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(due, count));
  synthesise(n);
  samplesHandedOut += n;
  // A reference point at the present, as the stream's updates give one: the
  // next write's delay then counts from this pull, however long the program
  // stays silent, as long as it keeps pulling.
  if (ay::queueEmpty()) __ay_AppendTimeMarker();
  return n;
}

}  // namespace

extern "C" {

uint32_t __ay_RenderSamples(uint16_t *samples, uint32_t count) {
  return pull(count, [samples](uint32_t n) { __ay_AudioUpdateFunction(samples, static_cast<int32_t>(n)); });
}

uint32_t __ay_RenderBandLimited(float *samples, uint32_t count) {
  return pull(count, [samples](uint32_t n) { __ay_BandLimitedUpdate(samples, n); });
}
}
