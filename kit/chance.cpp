/*
 * Chance: PCG32 (O'Neill's permuted congruential generator, the 64-bit
 * state, XSH RR output), drawn without modulo bias by Lemire's multiply
 * and reject. Unless the program seeds it, its first draw seeds it with
 * the library's seed of the run (rtSim_RandomSeed), which a replay takes
 * from the recording: a game that draws its chances here replays exactly.
 *
 * Depends on rtsim's rtSim_RandomSeed alone.
 */
#include <rtsim/rtsim_kit.h>

namespace {

constexpr uint64_t kMultiplier = 6364136223846033005u;
// The stream: any odd increment (PCG's sequence 54). Fixed for good: a
// recording's seed must give the same draws in every later version.
constexpr uint64_t kIncrement = (54u << 1) | 1u;

uint64_t state;
bool seeded;

uint32_t next() {
  const uint64_t old = state;
  state = old * kMultiplier + kIncrement;
  const uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  const uint32_t rotation = static_cast<uint32_t>(old >> 59u);
  return (xorshifted >> rotation) | (xorshifted << ((32u - rotation) & 31u));
}

}  // namespace

extern "C" {

void rtk_Seed(uint32_t seed) {
  // PCG's seeding: the seed added between two steps, so that nearby seeds
  // part at once.
  state = 0;
  next();
  state += seed;
  next();
  seeded = true;
}

uint32_t rtk_Random(uint32_t n) {
  if (!seeded) rtk_Seed(rtSim_RandomSeed());
  // 0 stands for 2^32: every 32-bit number.
  if (n == 0) return next();
  // The high word of x * n is uniform in 0 .. n - 1 once the low words
  // below 2^32 mod n, which would favour some results, are drawn again.
  uint64_t product = uint64_t{next()} * n;
  uint32_t low = static_cast<uint32_t>(product);
  if (low < n) {
    const uint32_t threshold = (0u - n) % n;
    while (low < threshold) {
      product = uint64_t{next()} * n;
      low = static_cast<uint32_t>(product);
    }
  }
  return static_cast<uint32_t>(product >> 32);
}
}
