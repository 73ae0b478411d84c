// Tones too fast for the samples: at periods 0 to 5 the chip's square lies
// at 22 to 110 kHz, and a listener hears its average. Both syntheses play
// such a channel at half its amplitude, whatever else gates it, and the
// change to a real square at period 6 keeps the sound's level: no click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/sound/chip_fixture.h"
#include "tests/support/case_names.h"

namespace {

using chiptest::enact;

// A run of samples from either synthesis, as doubles.
std::vector<double> play(bool bandLimited, uint32_t count) {
  std::vector<double> out(count);
  if (bandLimited) {
    std::vector<float> samples(count);
    __ay_BandLimitedUpdate(samples.data(), count);
    std::copy(samples.begin(), samples.end(), out.begin());
  } else {
    const std::vector<uint16_t> samples = chiptest::synthesise(static_cast<int>(count));
    std::copy(samples.begin(), samples.end(), out.begin());
  }
  return out;
}

double mean(const std::vector<double> &s, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += s[i];
  return sum / static_cast<double>(to - from);
}

double decibelsOver(double level, double reference) { return 20 * std::log10(level / reference); }

void setPeriod(uint16_t period) {
  enact(0, period & 0xFF);
  enact(1, period >> 8);
}

struct AverageCase {
  uint16_t period;
  bool bandLimited;
};

void PrintTo(const AverageCase &c, std::ostream *os) {
  *os << "period " << c.period << (c.bandLimited ? " band limited" : " exact");
}

class AverageToneTest : public chiptest::ChipTest, public ::testing::WithParamInterface<AverageCase> {
 protected:
  void SetUp() override {
    chiptest::ChipTest::SetUp();
    __ay_ResetBandLimited();
  }
};

// The samples settle first: the band-limited render's filter and, from
// silence, its first step.
constexpr uint32_t kSettle = 1000;
constexpr uint32_t kMeasured = 8192;

// Channel A at volume 15, its tone on: the mean level, half what the same
// channel with its tone off holds (the held-high level), within 0.5 dB.
TEST_P(AverageToneTest, SoundsHalfTheHeldHighLevel) {
  const AverageCase c = GetParam();
  enact(8, 15);
  enact(7, 0x3F);
  const std::vector<double> held = play(c.bandLimited, kSettle + kMeasured);
  setPeriod(c.period);
  enact(7, 0x3E);
  const std::vector<double> tone = play(c.bandLimited, kSettle + kMeasured);
  const double heldLevel = mean(held, kSettle, held.size()), toneLevel = mean(tone, kSettle, tone.size());
  std::printf("  period %u: mean %.1f against the held-high %.1f, %.2f dB\n", c.period, toneLevel, heldLevel,
              decibelsOver(toneLevel, heldLevel));
  ASSERT_GT(heldLevel, 16000);
  EXPECT_NEAR(decibelsOver(toneLevel, heldLevel / 2), 0, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Periods, AverageToneTest,
                         ::testing::Values(AverageCase{0, false}, AverageCase{1, false}, AverageCase{2, false},
                                           AverageCase{3, false}, AverageCase{4, false}, AverageCase{5, false},
                                           AverageCase{6, false}, AverageCase{0, true}, AverageCase{1, true},
                                           AverageCase{2, true}, AverageCase{3, true}, AverageCase{4, true},
                                           AverageCase{5, true}, AverageCase{6, true}),
                         rttest::PrintedName());

class AverageToneChangeTest : public AverageToneTest {};

// From period p to the real square of period 6 and back, 2000 samples
// each: the level a listener hears, the mean over 256 samples (5.8 ms)
// around every sample of the way, stays within 0.5 dB of half the
// amplitude; a step of the level there (a click) would leave it. (The
// exact samples' square at period 6 folds some of its harmonics down to
// 1.4 kHz: over 96 samples they alone would sway the mean by 0.37 dB.)
TEST_P(AverageToneChangeTest, ToPeriodSixAndBackMakesNoClick) {
  const AverageCase c = GetParam();
  enact(8, 15);
  enact(7, 0x3E);
  setPeriod(c.period);
  std::vector<double> out = play(c.bandLimited, 2000);
  for (uint16_t period : {uint16_t{6}, c.period}) {
    setPeriod(period);
    const std::vector<double> more = play(c.bandLimited, 2000);
    out.insert(out.end(), more.begin(), more.end());
  }
  constexpr size_t kWindow = 256;
  double worst = 0;
  for (size_t i = kSettle; i + kWindow <= out.size(); ++i)
    worst = std::max(worst, std::abs(decibelsOver(mean(out, i, i + kWindow), 16383 / 2.0)));
  std::printf("  period %u to 6 and back: the level within %.3f dB of half the amplitude\n", c.period, worst);
  EXPECT_LT(worst, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Periods, AverageToneChangeTest,
                         ::testing::Values(AverageCase{0, false}, AverageCase{1, false}, AverageCase{2, false},
                                           AverageCase{3, false}, AverageCase{4, false}, AverageCase{5, false},
                                           AverageCase{0, true}, AverageCase{1, true}, AverageCase{2, true},
                                           AverageCase{3, true}, AverageCase{4, true}, AverageCase{5, true}),
                         rttest::PrintedName());

// The average stands in for the tone only: the noise still gates the
// channel and the envelope still sets its amplitude. Channel A under both,
// its tone at period 3, gives sample for sample half of what it gives with
// its tone off.
TEST(AverageToneGatingTest, NoiseAndEnvelopeStillShapeTheHalvedChannel) {
  const auto render = [](uint8_t mixer) {
    chiptest::startChip();
    setPeriod(3);
    enact(6, 9);
    enact(11, 30);
    enact(13, 14);
    enact(8, 0x10);
    enact(7, mixer);
    return chiptest::synthesise(20000);
  };
  const std::vector<uint16_t> averaged = render(0x36), alone = render(0x37);
  int sounding = 0;
  for (size_t k = 0; k < alone.size(); ++k) {
    ASSERT_EQ(averaged[k], alone[k] / 2) << "sample " << k;
    sounding += alone[k] > 0;
  }
  EXPECT_GT(sounding, 2000) << "the noise and the envelope let the channel sound";
  EXPECT_LT(sounding, 18000) << "and silence it";
}

}  // namespace
