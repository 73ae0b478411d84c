// The generators: tone steps and parking, noise and envelope speeds, the
// volume and mixer registers, every envelope shape entry by entry, and the
// noise wave drawn from the C library's unseeded rand().
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/sound/chip_fixture.h"
#include "tests/support/case_names.h"

namespace {

using chiptest::enact;

class GeneratorTest : public chiptest::ChipTest {};

TEST_F(GeneratorTest, TonePeriodSetsTheStepAndShortPeriodsPark) {
  enact(0, 0xFF);
  enact(1, 0x0F);
  EXPECT_EQ(__ay_Channels[0].period, 4095u);
  EXPECT_EQ(__ay_Channels[0].step, 5145u);

  enact(1, 0);
  enact(0, 4);
  EXPECT_EQ(__ay_Channels[0].period, 4u);
  EXPECT_EQ(__ay_Channels[0].phase, 4194304u) << "parked high";
  EXPECT_EQ(__ay_Channels[0].step, 0u);
  chiptest::synthesise(10);
  EXPECT_EQ(__ay_Channels[0].phase, 4194304u) << "and stays there";

  enact(0, 5);
  EXPECT_EQ(__ay_Channels[0].step, 3512491u);
  EXPECT_EQ(__ay_Channels[0].phase, 4194304u) << "runs on from the parked phase";
  chiptest::synthesise(1);
  EXPECT_EQ(__ay_Channels[0].phase, 4194304u + 3512491u);
}

TEST_F(GeneratorTest, PeriodChangeKeepsTheRunningPhase) {
  enact(2, 100);
  chiptest::synthesise(37);
  const uint32_t phase = __ay_Channels[1].phase;
  ASSERT_EQ(phase, 37u * (21074950u / 101));
  enact(3, 2);
  EXPECT_EQ(__ay_Channels[1].period, 0x264u) << "high nibble joins the low byte";
  EXPECT_EQ(__ay_Channels[1].step, 21074950u / 0x265);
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

// With envelope period 8 the step is 1317184: an entry lasts 3 or 4
// samples, except the start entry, whose fraction is 0, which lasts 1.
// Sample k after the restart therefore plays step ceil(k * 1317184 / 2^22)
// of the sequence.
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
    const uint64_t step = (uint64_t{static_cast<uint32_t>(k)} * 1317184 + 4194303) / 4194304;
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

INSTANTIATE_TEST_SUITE_P(
    AllSixteen, EnvelopeShapeTest,
    ::testing::Values(ShapeCase{0, 15, false, down(), 0}, ShapeCase{1, 15, false, down(), 0},
                      ShapeCase{2, 15, false, down(), 0}, ShapeCase{3, 15, false, down(), 0},
                      ShapeCase{4, 16, false, up(), 0}, ShapeCase{5, 16, false, up(), 0},
                      ShapeCase{6, 16, false, up(), 0}, ShapeCase{7, 16, false, up(), 0},
                      ShapeCase{8, 15, true, down(), 0}, ShapeCase{9, 15, false, down(), 0},
                      ShapeCase{10, 15, true, join(down(), up()), 0}, ShapeCase{11, 16, false, down(), 15},
                      ShapeCase{12, 16, true, up(), 0}, ShapeCase{13, 15, false, up(), 15},
                      ShapeCase{14, 31, true, join(up(), down()), 0}, ShapeCase{15, 16, false, up(), 0}),
    rttest::PrintedName());

TEST_F(EnvelopeTest, ShapeWriteRestartsEvenWhenTheSame) {
  enact(11, 8);
  enact(12, 0);
  enact(13, 13);
  const std::vector<uint16_t> first = chiptest::synthesise(40);
  enact(13, 13);
  EXPECT_EQ(chiptest::synthesise(40), first);
  EXPECT_EQ(__ay_EnvelopeAdd, 1317184u);
}

// srand(1) puts rand() back in its unseeded state (the C standard's rule),
// whatever drew from it before in this process.
TEST(NoiseWaveTest, IsDrawnFromUnseededRandFromTheLastEntryDown) {
  std::srand(1);
  __ay_InitTables();
  std::srand(1);
  int nonZero = 0;
  for (int k = 1023; k >= 0; --k) {
    const bool high = std::rand() >= 1073741823;
    ASSERT_EQ(__ay_NoiseWave[k] != 0, high) << "entry " << k;
    ASSERT_LE(__ay_NoiseWave[k], 2);
    nonZero += high;
  }
  EXPECT_GT(nonZero, 400);
  EXPECT_LT(nonZero, 624);
}

}  // namespace
