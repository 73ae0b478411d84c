// The band-limited synthesis: the same channel outputs as the exact
// synthesis sample for sample, each step at its place within the sample
// and filtered, the aliases of the exact samples gone while the tone's own
// level stays, and a step's response from silence to its exact level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/sound/chip_fixture.h"
#include "tests/sound/golden_music.h"
#include "tests/sound/spectrum.h"
#include "tests/support/allegro_fixture.h"
#include "tests/support/case_names.h"

namespace {

using chiptest::enact;

std::vector<float> bandLimited(uint32_t count) {
  std::vector<float> samples(count, -1e9f);
  __ay_BandLimitedUpdate(samples.data(), count);
  return samples;
}

class BandLimitedTest : public chiptest::ChipTest {
 protected:
  void SetUp() override {
    chiptest::ChipTest::SetUp();
    __ay_ResetBandLimited();
  }
};

constexpr int kLag = ay::kBandLimitDelay;  // 12 samples

// A unit step 100 samples in (channel A from volume 0 to 15, its tone and
// noise off): silence up to the step's sample, the filter's symmetric rise
// with half the step 12 samples later, ringing by less than a tenth of the
// step, and from 24 samples on exactly the exact level.
TEST_F(BandLimitedTest, AStepRisesAroundItsSampleAndSettlesOnItsExactLevel) {
  enact(7, 0x3F);
  __ay_WriteAudioEvent(8, 15, 100 * 11818 / 147 + 1);
  const std::vector<float> out = bandLimited(300);
  for (int m = 0; m < 100; ++m) ASSERT_EQ(out[m], 0.0f) << "silence before the step, sample " << m;
  EXPECT_NEAR(out[100 + kLag], 16383 / 2.0, 0.5) << "half-way at the filter's middle";
  float lowest = 0, highest = 0;
  for (int m = 100; m < 124; ++m) {
    lowest = std::min(lowest, out[m]);
    highest = std::max(highest, out[m]);
  }
  std::printf("  step of 16383: from %.1f to %.1f while it rings\n", lowest, highest);
  EXPECT_GT(lowest, -0.1f * 16383);
  EXPECT_LT(highest, 1.1f * 16383);
  for (int m = 124; m < 300; ++m) ASSERT_EQ(out[m], 16383.0f) << "settled, sample " << m;
}

// Channel A's tone at period 251 steps every 49.954 samples (4194304 /
// 83963), so its edges fall at ever other places within their samples.
// The largest distance of a crossing of the wave's middle from its edge's
// place, found between the two samples either side as a straight line
// would cross them, over `samples` samples made by `make`, `lag` late.
template <class Sample, class Make>
double worstCrossing(Make make, int lag) {
  chiptest::startChip();
  __ay_ResetBandLimited();
  enact(0, 251);
  enact(7, 0x3E);
  enact(8, 15);
  const std::vector<Sample> out = make(5200);
  const double halfCycle = 4194304.0 / 83963, middle = 16383 / 2.0;
  double worst = 0;
  int edges = 0;
  for (int m = lag + 1; m + 1 < static_cast<int>(out.size()); ++m) {
    const double a = out[m] - middle, b = out[m + 1] - middle;
    if ((a < 0) == (b < 0)) continue;
    const double crossing = m + a / (a - b) - lag;
    worst = std::max(worst, std::abs(crossing - std::round(crossing / halfCycle) * halfCycle));
    ++edges;
  }
  EXPECT_GE(edges, 100) << "edges looked at";
  return worst;
}

// The band-limited wave passes the middle of its swing 12 samples after
// each edge, within a tenth of a sample (straight lines between samples
// miss its curve by up to 0.055), where the exact samples step at whole
// samples only, up to half a sample off.
TEST_F(BandLimitedTest, EdgesFallAtTheirPlacesWithinTheSamples) {
  const double band = worstCrossing<float>(bandLimited, kLag);
  const double exact = worstCrossing<uint16_t>(chiptest::synthesise, 0);
  std::printf("  each edge within %.3f samples of its place (the exact samples' within %.3f)\n", band, exact);
  EXPECT_LT(band, 0.1);
  EXPECT_GT(exact, 0.45);
}

// The golden music, tones, glide, noise under the envelope and a chord,
// made both ways with the scope tap on: the channels' outputs that the
// band-limited synthesis follows are the exact synthesis's, sample for
// sample, and both leave the generators in the same state.
TEST(BandLimitedGoldenTest, FollowsTheExactChannelOutputsSampleForSample) {
  struct Made {
    std::vector<uint16_t> channels[ay::kChannelCount];
    uint32_t phases[ay::kChannelCount], noiseState, noisePos, envelopeVolume;
    int32_t envelopePos;
  };
  const auto make = [](bool bandLimitedRun) {
    rttest::resetClock();
    chiptest::startChip();
    __ay_ResetBandLimited();
    golden::writeMusic();
    __ay_ScopeTapOn = -1;
    Made made;
    std::vector<uint16_t> exact(512);
    std::vector<float> band(512);
    uint16_t latest[512];
    for (uint32_t i = 0; i < golden::kSamples; i += 512) {
      const uint32_t n = std::min(512u, golden::kSamples - i);
      if (bandLimitedRun) {
        __ay_BandLimitedUpdate(band.data(), n);
      } else {
        __ay_AudioUpdateFunction(exact.data(), static_cast<int32_t>(n));
      }
      for (int c = 0; c < ay::kChannelCount; ++c) {
        const int got = rtSim_ReadScope(c, latest, static_cast<int>(n));
        // cppcheck-suppress uninitvar ; Made is a struct of vectors, built empty
        made.channels[c].insert(made.channels[c].end(), latest, latest + got);
      }
    }
    for (int c = 0; c < ay::kChannelCount; ++c) made.phases[c] = __ay_Channels[c].phase;
    made.noiseState = __ay_NoiseState;
    made.noisePos = __ay_NoisePos;
    made.envelopeVolume = __ay_EnvelopeVolume;
    made.envelopePos = __ay_EnvelopePos;
    __ay_ScopeTapOn = 0;
    return made;
  };
  const Made exact = make(false), band = make(true);
  for (int c = 0; c < ay::kChannelCount; ++c) {
    ASSERT_EQ(band.channels[c].size(), golden::kSamples);
    EXPECT_TRUE(band.channels[c] == exact.channels[c]) << "channel " << c;
    EXPECT_EQ(band.phases[c], exact.phases[c]) << "channel " << c;
  }
  EXPECT_EQ(band.noiseState, exact.noiseState);
  EXPECT_EQ(band.noisePos, exact.noisePos);
  EXPECT_EQ(band.envelopePos, exact.envelopePos);
  EXPECT_EQ(band.envelopeVolume, exact.envelopeVolume);
}

class ToneAliasTest : public BandLimitedTest, public ::testing::WithParamInterface<int> {
 protected:
  // Channel A's tone alone at full volume, from its start: the 65536
  // samples after its first 10000.
  template <class Sample, class Make>
  static std::vector<Sample> tone(int period, Make make) {
    chiptest::startChip();
    __ay_ResetBandLimited();
    enact(0, period & 0xFF);
    enact(1, period >> 8);
    enact(7, 0x3E);
    enact(8, 15);
    const std::vector<Sample> all = make(10000 + 65536);
    return std::vector<Sample>(all.end() - 65536, all.end());
  }
};

// The strongest alias below 10 kHz lies at least 100 dB under the tone's
// fundamental (103.8 dB at the closest, period 20), which keeps its level
// (within 0.5 dB of the exact samples') where it lies below 16 kHz.
TEST_P(ToneAliasTest, AliasesBelow10kHzLie100dBUnderTheFundamental) {
  const int period = GetParam();
  const std::vector<uint16_t> exact = tone<uint16_t>(period, chiptest::synthesise);
  const std::vector<float> band = tone<float>(period, bandLimited);
  const double hz = __ay_Channels[0].step * spectrum::kSampleRate / (1 << 23);
  const spectrum::ToneFigures e = spectrum::toneFigures(exact, hz, 10000);
  const spectrum::ToneFigures b = spectrum::toneFigures(band, hz, 10000);
  std::printf(
      "  period %d (%.1f Hz): strongest alias below 10 kHz %.1f dB under (at %.0f Hz), exact %.1f dB "
      "under (at %.0f Hz); fundamental %.2f dB against the exact's %.2f dB\n",
      period, hz, b.aliasDb, b.aliasHz, e.aliasDb, e.aliasHz, b.fundamentalDb, e.fundamentalDb);
  EXPECT_GE(b.aliasDb, 100);
  if (hz < 16000) {
    EXPECT_NEAR(b.fundamentalDb, e.fundamentalDb, 0.5);
  }
}

INSTANTIATE_TEST_SUITE_P(Periods, ToneAliasTest, ::testing::Values(6, 10, 20, 40, 80, 150, 318),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return "period" + std::to_string(info.param);
                         });

}  // namespace
