// Shared set-up for the sound chip tests: the chip as start-up leaves it
// when the stream opened, and small helpers to enact events and synthesise.
#ifndef RTSIM_TESTS_CHIP_FIXTURE_H
#define RTSIM_TESTS_CHIP_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sound/sound_private.h"
#include "tests/support/allegro_fixture.h"

namespace chiptest {

// The chip of a fresh program after a start-up that opened the stream:
// tables built (the noise generator at its start), numerator set, channels
// reset, queue empty, nothing else touched yet.
inline void startChip() {
  rttest::resetSound();
  __ay_InitTables();
  __ay_AudioNumerator = ay::kAudioNumerator;
  __ay_ResetChannels();
  __ay_ResetQueue();
}

inline uint32_t pending() { return (__ay_AudioWritePtr - __ay_AudioReadPtr) & ay::kRingMask; }

// Appends and enacts at once, for tests of what a register does.
inline void enact(uint8_t reg, uint8_t value) {
  __ay_WriteAudioEvent(reg, value, __ay_AudioBuffer[(__ay_AudioWritePtr - 1) & ay::kRingMask].time);
  while (pending() > 0) __ay_EnactAudioEvent();
}

inline std::vector<uint16_t> synthesise(int count) {
  std::vector<uint16_t> samples(count > 0 ? count : 0, 0xBEEF);
  __ay_AudioUpdateFunction(samples.data(), count);
  return samples;
}

class ChipTest : public ::testing::Test {
 protected:
  void SetUp() override { startChip(); }
};

}  // namespace chiptest

#endif
