/*
 * Scopes: hands a program the latest samples that the synthesis really
 * made of each channel, for drawing its waveform. The tap costs nothing
 * until the first read turns it on; from then on every run of the
 * synthesis also keeps the channel outputs in a ring (see synthesis.cpp).
 *
 * Depends on the synthesis and its tap's ring.
 */
#include <algorithm>
#include <cstring>

#include "sound/sound_private.h"

extern "C" int rtSim_ReadScope(int channel, uint16_t *samples, int count) {
  // The tap starts with the first read, even one that asks for nothing:
  // what was played before it was never kept and reads as silence.
  __ay_ScopeTapOn = -1;
  if (channel < 0 || channel >= ay::kChannelCount || !samples || count <= 0) return 0;
  const uint32_t n = std::min(static_cast<uint32_t>(count), ay::kScopeSamples);
  // Oldest first: the n samples that end just before the next write position.
  const uint32_t start = (__ay_ScopePos - n) & ay::kScopeMask;
  const uint32_t first = std::min(n, ay::kScopeSamples - start);
  std::memcpy(samples, &__ay_Scope[channel][start], first * sizeof samples[0]);
  std::memcpy(samples + first, &__ay_Scope[channel][0], (n - first) * sizeof samples[0]);
  return static_cast<int>(n);
}
