/*
 * A run's session: the seed of its chance, chosen from the clock once.
 *
 * Depends on the C library's clock.
 */
#include <time.h>

#include "runtime/runtime_private.h"

namespace {

bool seedChosen;
uint32_t seed;

// SplitMix64's finaliser: the clock's nanoseconds spread over every bit.
uint32_t mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return static_cast<uint32_t>((z ^ (z >> 31)) >> 16);
}

}  // namespace

extern "C" {

uint32_t rtSim_RandomSeed(void) {
  if (!seedChosen) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    seed = mix(static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec));
    seedChosen = true;
  }
  return seed;
}
}
