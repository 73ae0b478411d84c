// The synthesis: events enacted at their sample inside and across blocks,
// the mix of the three channels, the square wave of a tone, noise gating,
// and the count of samples written.
#include <gtest/gtest.h>

#include <vector>

#include "tests/sound/chip_fixture.h"

namespace {

using chiptest::enact;
using chiptest::synthesise;

// Ticks after the reset whose first event gets this delay.
uint32_t ticksForDelay(uint32_t samples) { return samples * 11818 / 147 + 1; }

// The noise signal after each step of the chip's generator from the state
// 1, one step at a time: bit 16 takes bit 0 xor bit 3, bit 0 is the signal.
std::vector<bool> chipNoise(size_t steps) {
  std::vector<bool> signal;
  for (uint32_t s = 1; signal.size() <= steps; s = (s >> 1) | (((s ^ (s >> 3)) & 1) << 16)) signal.push_back(s & 1);
  return signal;
}

// The steps taken by the time of sample k at a noise step of add a sample.
size_t stepsBy(uint32_t k, uint32_t add) { return static_cast<size_t>((uint64_t{k} * add) >> 22); }

class SynthesisTest : public chiptest::ChipTest {};

TEST_F(SynthesisTest, EmptyQueuePlaysTheUnchangedState) {
  enact(7, 0x3F);
  enact(9, 7);
  const uint32_t written = __ay_WrittenSamples, position = __ay_AudioProcessTime;
  for (uint16_t s : synthesise(512)) ASSERT_EQ(s, 2243);
  EXPECT_EQ(__ay_AudioProcessTime, position + 512);
  EXPECT_EQ(__ay_WrittenSamples, written + 512);
}

TEST_F(SynthesisTest, EventInsideTheBlockChangesTheOutputAtItsSample) {
  enact(7, 0x3F);
  __ay_AudioProcessTime = 0;
  __ay_WriteAudioEvent(8, 15, ticksForDelay(100));
  ASSERT_EQ(__ay_AudioBuffer[1].delay, 100u);
  const std::vector<uint16_t> out = synthesise(512);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(out[i], 0) << i;
  for (int i = 100; i < 512; ++i) ASSERT_EQ(out[i], 16383) << i;
  EXPECT_EQ(__ay_AudioProcessTime, 412u);
  EXPECT_EQ(chiptest::pending(), 0u);
}

TEST_F(SynthesisTest, EventBeyondTheBlockWaitsForTheNextOne) {
  enact(7, 0x3F);
  __ay_AudioProcessTime = 0;
  __ay_WriteAudioEvent(8, 15, ticksForDelay(700));
  for (uint16_t s : synthesise(512)) ASSERT_EQ(s, 0);
  EXPECT_EQ(chiptest::pending(), 1u);
  const std::vector<uint16_t> out = synthesise(512);
  EXPECT_EQ(out[187], 0);
  EXPECT_EQ(out[188], 16383) << "enacted before sample 188 of the second block";
}

TEST_F(SynthesisTest, EventsOfOneSampleTakeEffectTogetherInQueueOrder) {
  enact(7, 0x3F);
  __ay_AudioProcessTime = 0;
  const uint32_t t = ticksForDelay(10);
  __ay_WriteAudioEvent(8, 3, t);
  __ay_WriteAudioEvent(8, 15, t);
  __ay_WriteAudioEvent(9, 15, t);
  const std::vector<uint16_t> out = synthesise(20);
  EXPECT_EQ(out[9], 0);
  EXPECT_EQ(out[10], 2 * 16383) << "the later write to R8 wins";
}

TEST_F(SynthesisTest, ThreeChannelsAtFullVolumeSumTo49149) {
  enact(7, 0x3F);
  for (uint8_t r : {8, 9, 10}) enact(r, 15);
  for (uint16_t s : synthesise(300)) ASSERT_EQ(s, 49149);
  for (uint8_t r : {8, 9, 10}) enact(r, 0);
  for (uint16_t s : synthesise(300)) ASSERT_EQ(s, 0);
}

TEST_F(SynthesisTest, ToneIsASquareWaveStartingLow) {
  enact(0, 255);
  enact(7, 0x3E);  // tone A only
  enact(8, 15);
  ASSERT_EQ(__ay_Channels[0].step, 82646u);
  const std::vector<uint16_t> out = synthesise(4096);
  for (int i = 0; i <= 50; ++i) ASSERT_EQ(out[i], 0) << i;
  for (int i = 51; i <= 101; ++i) ASSERT_EQ(out[i], 16383) << i;
  EXPECT_EQ(out[102], 0);
  // Later half-cycles last 51 samples or, now and then, 50 (4194304 /
  // 82646 is about 50.75).
  int run = 0, fifty = 0, halves = 0;
  for (int i = 102; i < 4096; ++i) {
    ++run;
    if (i + 1 < 4096 && out[i + 1] != out[i]) {
      ASSERT_TRUE(run == 50 || run == 51) << "half-cycle of " << run << " ending at " << i;
      fifty += run == 50;
      ++halves;
      run = 0;
    }
  }
  EXPECT_GT(halves, 70);
  // A quarter of them 50.
  EXPECT_GT(fifty, halves / 5);
  EXPECT_LT(fifty, halves / 3);
}

TEST_F(SynthesisTest, NoiseGatesAChannelWhoseToneIsOff) {
  enact(6, 3);
  enact(7, 0x37);  // noise on A only, all tones off
  enact(8, 12);
  const std::vector<uint16_t> out = synthesise(3000);
  const std::vector<bool> noise = chipNoise(stepsBy(3000, 10537475u / 3));
  int high = 0;
  for (uint32_t k = 0; k < out.size(); ++k) {
    const bool noiseHigh = noise[stepsBy(k, 10537475u / 3)];
    ASSERT_EQ(out[k], noiseHigh ? 9345 : 0) << k;
    high += noiseHigh;
  }
  EXPECT_GT(high, 0);
  EXPECT_LT(high, 3000);
}

TEST_F(SynthesisTest, ToneAndNoiseTogetherSoundOnlyWhileBothAreHigh) {
  enact(6, 0);
  enact(2, 20);
  enact(7, 0x2D);  // tone and noise on B
  enact(9, 15);
  const std::vector<uint16_t> out = synthesise(2000);
  const std::vector<bool> noise = chipNoise(stepsBy(2000, 10537475u));
  for (uint32_t k = 0; k < out.size(); ++k) {
    const bool toneHigh = ((k * (21074950u / 20)) >> 22) & 1;
    const bool noiseHigh = noise[stepsBy(k, 10537475u)];
    ASSERT_EQ(out[k], toneHigh && noiseHigh ? 16383 : 0) << k;
  }
}

TEST_F(SynthesisTest, CountOfZeroOrLessWritesNothing) {
  std::vector<uint16_t> slots(4, 0xBEEF);
  __ay_WrittenSamples = 100;
  __ay_AudioUpdateFunction(slots.data(), 0);
  EXPECT_EQ(__ay_WrittenSamples, 100u);
  __ay_AudioUpdateFunction(slots.data(), -3);
  EXPECT_EQ(__ay_WrittenSamples, 97u) << "the count is added whatever it is";
  EXPECT_EQ(slots, std::vector<uint16_t>(4, 0xBEEF));
  EXPECT_EQ(__ay_AudioProcessTime, 0u);
}

// A block may end anywhere between events: playing the same events in
// blocks of odd sizes gives the samples of one long block.
TEST_F(SynthesisTest, BlockBoundariesDoNotChangeTheSamples) {
  const auto queueMusic = [] {
    chiptest::startChip();
    uint32_t t = 0;
    const uint8_t writes[][2] = {{0, 40},  {2, 93}, {4, 7},   {6, 5},    {7, 0x30}, {8, 15},   {9, 0x10},
                                 {10, 11}, {11, 3}, {13, 14}, {0, 41},   {5, 1},    {7, 0x08}, {13, 12},
                                 {9, 9},   {6, 20}, {12, 1},  {8, 0x10}, {13, 11},  {1, 2}};
    for (const auto &w : writes) __ay_WriteAudioEvent(w[0], w[1], t += 1234);
  };
  queueMusic();
  const std::vector<uint16_t> whole = synthesise(3001);
  queueMusic();
  std::vector<uint16_t> pieces;
  for (int n : {1, 2, 3, 5, 7, 61, 64, 65, 129, 333, 1, 1000, 1330}) {
    const std::vector<uint16_t> part = synthesise(n);
    pieces.insert(pieces.end(), part.begin(), part.end());
  }
  ASSERT_EQ(pieces.size(), whole.size());
  EXPECT_EQ(pieces, whole);
}

}  // namespace
