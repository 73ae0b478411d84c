// The generators: tone steps and parking, noise and envelope speeds, the
// volume and mixer registers, every envelope shape entry by entry, and the
// chip's 17-bit noise generator.
#include <gtest/gtest.h>

#include <bitset>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/sound/chip_fixture.h"
#include "tests/support/case_names.h"

namespace {

using chiptest::enact;

class GeneratorTest : public chiptest::ChipTest {};

struct ToneCase {
  uint16_t period;
  uint32_t step;  // 0: parked high
};

void PrintTo(const ToneCase &c, std::ostream *os) { *os << "period " << c.period; }

class ToneStepTest : public GeneratorTest, public ::testing::WithParamInterface<ToneCase> {};

// Half a cycle is the numerator over the period, a period of 0 counting as
// 1; a step above half a cycle a sample parks the channel high, for good.
TEST_P(ToneStepTest, StepIsTheNumeratorOverThePeriod) {
  const ToneCase c = GetParam();
  enact(0, c.period & 0xFF);
  enact(1, c.period >> 8);
  EXPECT_EQ(__ay_Channels[0].period, c.period);
  EXPECT_EQ(__ay_Channels[0].step, c.step);
  chiptest::synthesise(10);
  if (c.step == 0) {
    EXPECT_EQ(__ay_Channels[0].phase, 4194304u) << "parked high, and stays there";
  } else {
    EXPECT_EQ(__ay_Channels[0].phase, 10 * c.step) << "runs from a reset phase";
  }
}

INSTANTIATE_TEST_SUITE_P(Periods, ToneStepTest,
                         ::testing::Values(ToneCase{0, 0}, ToneCase{1, 0}, ToneCase{4, 0}, ToneCase{5, 0},
                                           ToneCase{6, 3512491}, ToneCase{10, 2107495}, ToneCase{251, 83963},
                                           ToneCase{4095, 5146}),
                         rttest::PrintedName());

TEST_F(GeneratorTest, AParkedChannelRunsOnFromTheParkedPhase) {
  enact(0, 5);
  EXPECT_EQ(__ay_Channels[0].phase, 4194304u);
  enact(0, 6);
  EXPECT_EQ(__ay_Channels[0].step, 3512491u);
  EXPECT_EQ(__ay_Channels[0].phase, 4194304u) << "runs on from the parked phase";
  chiptest::synthesise(1);
  EXPECT_EQ(__ay_Channels[0].phase, 4194304u + 3512491u);
}

TEST_F(GeneratorTest, PeriodChangeKeepsTheRunningPhase) {
  enact(2, 100);
  chiptest::synthesise(37);
  const uint32_t phase = __ay_Channels[1].phase;
  ASSERT_EQ(phase, 37u * (21074950u / 100));
  enact(3, 2);
  EXPECT_EQ(__ay_Channels[1].period, 0x264u) << "high nibble joins the low byte";
  EXPECT_EQ(__ay_Channels[1].step, 21074950u / 0x264);
  EXPECT_EQ(__ay_Channels[1].phase, phase);
  EXPECT_EQ(__ay_Channels[0].period, 0u);
  EXPECT_EQ(__ay_Channels[2].period, 0u);
}

TEST_F(GeneratorTest, EachPeriodRegisterReachesItsChannel) {
  enact(0, 0x11);
  enact(1, 0x01);
  enact(2, 0x22);
  enact(3, 0x02);
  enact(4, 0x33);
  enact(5, 0x03);
  EXPECT_EQ(__ay_Channels[0].period, 0x111u);
  EXPECT_EQ(__ay_Channels[1].period, 0x222u);
  EXPECT_EQ(__ay_Channels[2].period, 0x333u);
}

// The noise and envelope steps are half the numerator over the period, a
// period of 0 counting as 1.
TEST_F(GeneratorTest, NoisePeriodSetsTheStepOnly) {
  chiptest::synthesise(3);
  __ay_NoisePos = 12345;
  enact(6, 0);
  EXPECT_EQ(__ay_NoiseAdd, 10537475u);
  enact(6, 1);
  EXPECT_EQ(__ay_NoiseAdd, 10537475u);
  enact(6, 31);
  EXPECT_EQ(__ay_NoiseAdd, 339918u);
  EXPECT_EQ(__ay_NoisePos, 12345u);
}

TEST_F(GeneratorTest, EnvelopePeriodSetsTheSpeedWithoutARestart) {
  enact(13, 8);
  chiptest::synthesise(5);
  const int32_t pos = __ay_EnvelopePos;
  enact(11, 0);
  enact(12, 0);
  EXPECT_EQ(__ay_EnvelopeAdd, 10537475u);
  enact(11, 1);
  EXPECT_EQ(__ay_EnvelopeAdd, 10537475u);
  enact(11, 0xFF);
  enact(12, 0xFF);
  EXPECT_EQ(__ay_EnvelopePitch, 0xFFFFu);
  EXPECT_EQ(__ay_EnvelopeAdd, 160u);
  enact(11, 0x34);
  EXPECT_EQ(__ay_EnvelopePitch, 0xFF34u);
  EXPECT_EQ(__ay_EnvelopePos, pos);
}

TEST_F(GeneratorTest, VolumeBitFourSwitchesToTheEnvelopeAndKeepsTheLevel) {
  enact(8, 0x0C);
  EXPECT_EQ(__ay_Channels[0].level, 9345u);
  enact(8, 0x10);
  EXPECT_EQ(__ay_Channels[0].amplitude, &__ay_EnvelopeVolume);
  EXPECT_EQ(__ay_Channels[0].level, 9345u);
  enact(8, 0x05);
  EXPECT_EQ(__ay_Channels[0].level, 1013u);
  EXPECT_EQ(__ay_Channels[0].amplitude, &__ay_Channels[0].level);
  enact(9, 0x1F);
  enact(10, 0x0F);
  EXPECT_EQ(__ay_Channels[1].amplitude, &__ay_EnvelopeVolume);
  EXPECT_EQ(__ay_Channels[2].level, 16383u);
}

struct MixerCase {
  uint8_t value;
  uint32_t tone[3], noise[3];
};

void PrintTo(const MixerCase &c, std::ostream *os) { *os << "R7 0x" << std::hex << int(c.value); }

class MixerTest : public GeneratorTest, public ::testing::WithParamInterface<MixerCase> {};

TEST_P(MixerTest, EachBitDisablesOneSource) {
  const MixerCase c = GetParam();
  enact(7, c.value);
  for (int ch = 0; ch < 3; ++ch) {
    EXPECT_EQ(__ay_Channels[ch].toneMask, c.tone[ch]) << "channel " << ch;
    EXPECT_EQ(__ay_Channels[ch].noiseMask, c.noise[ch]) << "channel " << ch;
  }
}

constexpr uint32_t kOn = 0xFFFF;
INSTANTIATE_TEST_SUITE_P(Values, MixerTest,
                         ::testing::Values(MixerCase{0x3F, {0, 0, 0}, {0, 0, 0}},
                                           MixerCase{0x38, {kOn, kOn, kOn}, {0, 0, 0}},
                                           MixerCase{0xC0, {kOn, kOn, kOn}, {kOn, kOn, kOn}},
                                           MixerCase{0x15, {0, kOn, 0}, {kOn, 0, kOn}},
                                           MixerCase{0x2A, {kOn, 0, kOn}, {0, kOn, 0}}),
                         rttest::PrintedName());

TEST_F(GeneratorTest, RegistersWithoutAGeneratorChangeNothingButAreConsumed) {
  enact(0, 77);
  enact(13, 10);
  chiptest::synthesise(9);
  __ay_Channel channels[3];
  std::memcpy(channels, __ay_Channels, sizeof channels);
  const int32_t pos = __ay_EnvelopePos;
  for (uint8_t reg : {14, 15, 16, 17}) {
    const uint32_t read = __ay_AudioReadPtr;
    enact(reg, 0x5A);
    EXPECT_EQ(__ay_AudioReadPtr, (read + 1) & ay::kRingMask);
  }
  EXPECT_EQ(std::memcmp(channels, __ay_Channels, sizeof channels), 0);
  EXPECT_EQ(__ay_EnvelopePos, pos);
}

TEST_F(GeneratorTest, ResetChannelsLeavesThemSilentOnTheirOwnLevel) {
  enact(8, 0x10);
  enact(7, 0);
  enact(0, 50);
  __ay_ResetChannels();
  for (const __ay_Channel &c : __ay_Channels) {
    EXPECT_EQ(c.amplitude, &c.level);
    EXPECT_EQ(c.period | c.toneMask | c.noiseMask | c.level | c.phase | c.step, 0u);
  }
}

// The envelope as a channel hears it: channel A follows the envelope with
// tone and noise off, so every sample is the envelope's amplitude.
class EnvelopeTest : public GeneratorTest {
 protected:
  void SetUp() override {
    GeneratorTest::SetUp();
    enact(7, 0x3F);
    enact(8, 0x10);
  }
};

TEST_F(EnvelopeTest, SilentBeforeTheFirstShapeWhateverThePeriod) {
  enact(11, 0);
  enact(12, 0);
  for (uint16_t s : chiptest::synthesise(2000)) ASSERT_EQ(s, 0);
}

struct ShapeCase {
  uint8_t shape;
  int startIndex;
  bool loops;
  std::vector<int> steps;  // level indices, one loop of a looping shape
  int held;                // the level a one-shot shape ends on
};

std::vector<int> down() { return {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}; }
std::vector<int> up() { return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}; }
std::vector<int> join(std::vector<int> a, const std::vector<int> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void PrintTo(const ShapeCase &c, std::ostream *os) { *os << "shape " << int(c.shape); }

class EnvelopeShapeTest : public EnvelopeTest, public ::testing::WithParamInterface<ShapeCase> {};

// With envelope period 8 the step is 1317184: every entry, the start entry
// too, lasts 3 or 4 samples. Sample k after the restart therefore plays
// step floor(k * 1317184 / 2^22) of the sequence.
TEST_P(EnvelopeShapeTest, PlaysTheStepSequenceFromTheFirstSampleAfterTheRestart) {
  const ShapeCase c = GetParam();
  enact(11, 8);
  enact(12, 0);
  enact(13, 10);  // the restart starts afresh from another shape halfway through
  chiptest::synthesise(77);
  enact(13, c.shape);
  const int samples = 3 * 32 * 4 + 50;  // three loops of the longest shape, or the hold
  const std::vector<uint16_t> out = chiptest::synthesise(samples);
  for (int k = 0; k < samples; ++k) {
    const uint64_t step = uint64_t{static_cast<uint32_t>(k)} * 1317184 / 4194304;
    int level;
    if (c.loops) {
      level = c.steps[step % c.steps.size()];
    } else {
      // A one-shot position stops at entry 0: startIndex steps after the start.
      const uint64_t s = step < static_cast<uint64_t>(c.startIndex) ? step : c.startIndex;
      level = s < c.steps.size() ? c.steps[s] : c.held;
    }
    ASSERT_EQ(out[k], __ay_Levels[level]) << "shape " << int(c.shape) << " sample " << k << " step " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(AllSixteen, EnvelopeShapeTest,
                         ::testing::Values(ShapeCase{0, 15, false, down(), 0}, ShapeCase{1, 15, false, down(), 0},
                                           ShapeCase{2, 15, false, down(), 0}, ShapeCase{3, 15, false, down(), 0},
                                           ShapeCase{4, 16, false, up(), 0}, ShapeCase{5, 16, false, up(), 0},
                                           ShapeCase{6, 16, false, up(), 0}, ShapeCase{7, 16, false, up(), 0},
                                           ShapeCase{8, 15, true, down(), 0}, ShapeCase{9, 15, false, down(), 0},
                                           ShapeCase{10, 15, true, join(down(), up()), 0},
                                           ShapeCase{11, 16, false, down(), 15}, ShapeCase{12, 16, true, up(), 0},
                                           ShapeCase{13, 15, false, up(), 15},
                                           ShapeCase{14, 31, true, join(up(), down()), 0},
                                           ShapeCase{15, 16, false, up(), 0}),
                         rttest::PrintedName());

// The chip's envelope takes a step every period / 110793.7 s, the first
// one a whole step after the restart: at period 1000 every step, the first
// too, lasts 44100 x 1000 / 110793.7 = 398.04 samples. The first two levels
// of every shape differ from each other and from the third, so each one's
// length is the run of its samples: the first within 5 % of a step, the
// second within a sample.
TEST_P(EnvelopeShapeTest, TheFirstTwoLevelsLastAWholeStepEach) {
  const ShapeCase c = GetParam();
  constexpr uint16_t kPeriod = 1000;
  constexpr double kStepSamples = 44100 * kPeriod / 110793.7;
  enact(11, kPeriod & 0xFF);
  enact(12, kPeriod >> 8);
  enact(13, c.shape);
  const std::vector<uint16_t> out = chiptest::synthesise(3 * 400);
  size_t first = 0;
  while (first < out.size() && out[first] == out[0]) ++first;
  size_t second = first;
  while (second < out.size() && out[second] == out[first]) ++second;
  second -= first;
  std::printf("  shape %d: the first level lasts %zu samples, the second %zu\n", c.shape, first, second);
  EXPECT_NEAR(static_cast<double>(first), kStepSamples, 0.05 * kStepSamples);
  EXPECT_NEAR(static_cast<double>(second), kStepSamples, 1.0);
}

TEST_F(EnvelopeTest, ShapeWriteRestartsEvenWhenTheSame) {
  enact(11, 8);
  enact(12, 0);
  enact(13, 13);
  const std::vector<uint16_t> first = chiptest::synthesise(40);
  enact(13, 13);
  EXPECT_EQ(chiptest::synthesise(40), first);
  EXPECT_EQ(__ay_EnvelopeAdd, 1317184u);
}

// The noise generator, one step a sample: each sample then shows the next
// state. Channel A plays the noise alone.
class NoiseGeneratorTest : public GeneratorTest {
 protected:
  void SetUp() override {
    GeneratorTest::SetUp();
    enact(7, 0x37);
    enact(8, 15);
    __ay_NoiseAdd = 1u << 22;
  }
};

// The chip's generator from the state 1: bit 16 takes bit 0 xor bit 3.
constexpr uint32_t kFirstStates[64] = {
    0x00001, 0x10000, 0x08000, 0x04000, 0x02000, 0x01000, 0x00800, 0x00400, 0x00200, 0x00100, 0x00080, 0x00040, 0x00020,
    0x00010, 0x00008, 0x10004, 0x08002, 0x04001, 0x12000, 0x09000, 0x04800, 0x02400, 0x01200, 0x00900, 0x00480, 0x00240,
    0x00120, 0x00090, 0x00048, 0x10024, 0x08012, 0x04009, 0x02004, 0x01002, 0x00801, 0x10400, 0x08200, 0x04100, 0x02080,
    0x01040, 0x00820, 0x00410, 0x00208, 0x10104, 0x08082, 0x04041, 0x12020, 0x09010, 0x04808, 0x12404, 0x09202, 0x04901,
    0x12480, 0x09240, 0x04920, 0x02490, 0x01248, 0x10924, 0x08492, 0x04249, 0x02124, 0x01092, 0x00849, 0x00424};

TEST_F(NoiseGeneratorTest, StartsAtOneAndStepsAsTheChipDoes) {
  for (int k = 0; k < 64; ++k) {
    ASSERT_EQ(__ay_NoiseState, kFirstStates[k]) << "state " << k;
    const std::vector<uint16_t> out = chiptest::synthesise(1);
    ASSERT_EQ(out[0], kFirstStates[k] & 1 ? 16383 : 0) << "bit 0 is the noise signal, state " << k;
  }
}

TEST_F(NoiseGeneratorTest, RunsThroughAll131071StatesButZero) {
  std::bitset<1u << 17> seen;
  uint32_t changes = 0, last = __ay_NoiseState & 1;
  for (uint32_t k = 0; k < 131071; ++k) {
    ASSERT_LT(__ay_NoiseState, 1u << 17);
    ASSERT_FALSE(seen[__ay_NoiseState]) << "state " << __ay_NoiseState << " again after " << k << " steps";
    seen[__ay_NoiseState] = true;
    chiptest::synthesise(1);
    changes += (__ay_NoiseState & 1) != last;
    last = __ay_NoiseState & 1;
  }
  EXPECT_EQ(__ay_NoiseState, 1u) << "back at the start after 131071 steps";
  EXPECT_FALSE(seen[0]);
  EXPECT_EQ(changes, 65536u) << "the signal changes at half the steps, and a little more";
}

// At the fastest noise a sample passes two or three multiples of 2^22: the
// generator takes as many steps, the same as one at a time.
TEST_F(NoiseGeneratorTest, StepsOnceForEachMultiplePassed) {
  enact(6, 1);
  ASSERT_EQ(__ay_NoiseAdd, 10537475u);
  __ay_NoisePos = 0x123456;
  const uint32_t samples = 5000;
  const uint64_t passed = (uint64_t{0x123456} + uint64_t{samples} * 10537475u) >> 22;
  chiptest::synthesise(samples);
  const uint32_t several = __ay_NoiseState;
  chiptest::startChip();
  SetUp();
  chiptest::synthesise(static_cast<int>(passed));
  EXPECT_EQ(several, __ay_NoiseState) << passed << " steps";
}

TEST(NoiseStartTest, InitTablesPutsTheGeneratorAtOneAndNothingElseResetsIt) {
  chiptest::startChip();
  __ay_NoiseState = 0x1ABCD;
  __ay_InitTables();
  EXPECT_EQ(__ay_NoiseState, 1u);
  enact(6, 0);
  enact(7, 0x37);
  chiptest::synthesise(100);
  const uint32_t state = __ay_NoiseState, pos = __ay_NoisePos;
  ASSERT_NE(state, 1u);
  __ay_ResetChannels();
  __ay_ResetQueue();
  EXPECT_EQ(__ay_NoiseState, state);
  EXPECT_EQ(__ay_NoisePos, pos);
}

}  // namespace
