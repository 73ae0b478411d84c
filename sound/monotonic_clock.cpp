/*
 * The real time of the audio output's latency control: the system's
 * monotonic clock in microseconds. A file of its own, so that a test
 * binary can put a simulated clock in its place.
 *
 * Depends on the C++ standard library's steady clock.
 */
#include <chrono>

#include "sound/sound_private.h"

extern "C" uint64_t __ay_MonotonicMicroseconds(void) {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}
