// The generators' speeds as a listener hears them: each generator alone on
// channel A, its cycles (for the noise, its steps) a second measured from
// the synthesised samples against the chip's clock, and a period of 0
// playing as 1.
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

// The chip's clock over 16: a tone of period p runs at this over p cycles
// a second; the noise and the envelope take this over p steps a second.
constexpr double kClockOver16 = 110793.7;
constexpr double kSampleRate = 44100;
constexpr int kSamples = 4 * 44100;

// Cycles a second of a periodic wave: its rises through the middle of its
// range, from the first rise to the last.
double cyclesPerSecond(const std::vector<uint16_t> &s) {
  const auto range = std::minmax_element(s.begin(), s.end());
  const double middle = (*range.first + *range.second) / 2.0;
  long first = -1, last = -1, rises = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i - 1] < middle && s[i] >= middle) {
      if (first < 0) first = static_cast<long>(i);
      last = static_cast<long>(i);
      ++rises;
    }
  }
  return rises < 2 ? 0 : (rises - 1) * kSampleRate / static_cast<double>(last - first);
}

long levelChanges(const std::vector<uint16_t> &s) {
  long changes = 0;
  for (size_t i = 1; i < s.size(); ++i) changes += s[i] != s[i - 1];
  return changes;
}

// The noise generator runs through 131071 states, and its signal changes
// at 65536 of their steps.
constexpr double kNoiseChangeShare = 65536.0 / 131071;

enum class Source { kTone, kEnvelope, kNoise };

struct RateCase {
  const char *name;
  Source source;
  uint16_t period;
  uint8_t shape;     // the envelope's
  double expected;   // cycles a second; for the noise, steps a second
  double tolerance;  // a share of expected
};

void PrintTo(const RateCase &c, std::ostream *os) { *os << c.name; }

// Channel A alone, its tone off but for the tone cases, its noise off but
// for the noise cases.
void playAlone(const RateCase &c) {
  switch (c.source) {
    case Source::kTone:
      enact(0, c.period & 0xFF);
      enact(1, c.period >> 8);
      enact(7, 0x3E);
      enact(8, 15);
      break;
    case Source::kEnvelope:
      enact(11, c.period & 0xFF);
      enact(12, c.period >> 8);
      enact(13, c.shape);
      enact(7, 0x3F);
      enact(8, 0x10);
      break;
    case Source::kNoise:
      enact(6, static_cast<uint8_t>(c.period));
      enact(7, 0x37);
      enact(8, 15);
      break;
  }
}

class GeneratorRateTest : public chiptest::ChipTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(GeneratorRateTest, MeetsTheChipsRate) {
  const RateCase c = GetParam();
  playAlone(c);
  const std::vector<uint16_t> out = chiptest::synthesise(kSamples);
  double measured;
  if (c.source == Source::kNoise) {
    const double changes = levelChanges(out) * kSampleRate / kSamples;
    measured = changes / kNoiseChangeShare;
    std::printf("  %s: %.1f level changes a second, %.1f steps a second (expected %.1f)\n", c.name, changes, measured,
                c.expected);
  } else {
    measured = cyclesPerSecond(out);
    std::printf("  %s: %.2f Hz (expected %.2f Hz)\n", c.name, measured, c.expected);
  }
  EXPECT_NEAR(measured, c.expected, c.tolerance * c.expected) << c.name;
}

// A tone's rate is exact to the sample; 0.1 % tells the chip's tuning from
// one a period longer (0.4 % flat at period 251). The noise's is counted
// from its random changes, within 1 %.
constexpr double kExact = 0.001, kCounted = 0.01;

INSTANTIATE_TEST_SUITE_P(
    ChannelAAlone, GeneratorRateTest,
    ::testing::Values(
        RateCase{"tone period 251", Source::kTone, 251, 0, kClockOver16 / 251, kExact},
        RateCase{"tone period 1000", Source::kTone, 1000, 0, kClockOver16 / 1000, kExact},
        RateCase{"tone period 6", Source::kTone, 6, 0, kClockOver16 / 6, kExact},
        RateCase{"envelope shape 10 period 21", Source::kEnvelope, 21, 10, kClockOver16 / 21 / 32, kExact},
        RateCase{"envelope shape 8 period 13", Source::kEnvelope, 13, 8, kClockOver16 / 13 / 16, kExact},
        RateCase{"envelope shape 12 period 40", Source::kEnvelope, 40, 12, kClockOver16 / 40 / 16, kExact},
        RateCase{"envelope shape 14 period 100", Source::kEnvelope, 100, 14, kClockOver16 / 100 / 32, kExact},
        RateCase{"envelope shape 10 period 4", Source::kEnvelope, 4, 10, kClockOver16 / 4 / 32, kExact},
        RateCase{"noise period 5", Source::kNoise, 5, 0, kClockOver16 / 5, kCounted},
        RateCase{"noise period 15", Source::kNoise, 15, 0, kClockOver16 / 15, kCounted},
        RateCase{"noise period 31", Source::kNoise, 31, 0, kClockOver16 / 31, kCounted}),
    rttest::PrintedName());

class GeneratorRateEdgeTest : public chiptest::ChipTest {};

// At period 1 the noise takes 110794 steps a second, past the sample rate:
// each sample holds a state of its own, and about every other sample
// changes the level.
TEST_F(GeneratorRateEdgeTest, NoisePeriodOneChangesAboutEveryOtherSample) {
  playAlone(RateCase{"noise period 1", Source::kNoise, 1, 0, 0, 0});
  const double share = static_cast<double>(levelChanges(chiptest::synthesise(kSamples))) / (kSamples - 1);
  std::printf("  noise period 1: %.3f of the samples change the level\n", share);
  EXPECT_NEAR(share, 0.5, 0.05);
}

TEST_F(GeneratorRateEdgeTest, PeriodZeroPlaysAsPeriodOne) {
  for (Source source : {Source::kEnvelope, Source::kNoise}) {
    std::vector<uint16_t> played[2];
    for (uint16_t period : {0, 1}) {
      chiptest::startChip();
      playAlone(RateCase{"", source, period, 14, 0, 0});
      played[period] = chiptest::synthesise(4096);
    }
    EXPECT_EQ(played[0], played[1]) << (source == Source::kNoise ? "noise" : "envelope");
    EXPECT_GT(levelChanges(played[0]), 1000) << "the generator runs";
  }
}

}  // namespace

namespace {

class NoiseRepeatTest : public chiptest::ChipTest, public ::testing::WithParamInterface<int> {};

// A short table of noise that repeats would be heard as a pitch: its
// samples would correlate at the lags of its repeat. The chip's generator
// repeats only after 131071 steps (over a second at period 1), so at the
// lags at which a 1024-step table would repeat, 1 to 48 times over, the
// noise is as good as uncorrelated.
TEST_P(NoiseRepeatTest, DoesNotCorrelateAtTheLagsOfA1024StepRepeat) {
  const int period = GetParam();
  playAlone(RateCase{"", Source::kNoise, static_cast<uint16_t>(period), 0, 0, 0});
  const double samplesPerRepeat = 1024.0 * (1u << 22) / __ay_NoiseAdd;
  const size_t window = 1 << 16;
  const size_t longest = static_cast<size_t>(48 * samplesPerRepeat) + 2;
  const std::vector<uint16_t> out = chiptest::synthesise(static_cast<int>(window + longest));
  double mean = 0;
  for (size_t i = 0; i < window; ++i) mean += out[i];
  mean /= window;
  const auto covariance = [&](size_t lag) {
    double sum = 0;
    for (size_t i = 0; i < window; ++i) sum += (out[i] - mean) * (out[i + lag] - mean);
    return sum / window;
  };
  const double variance = covariance(0);
  ASSERT_GT(variance, 0);
  double worst = 0;
  for (int repeats = 1; repeats <= 48; ++repeats) {
    const double lag = repeats * samplesPerRepeat;
    for (size_t l : {static_cast<size_t>(lag), static_cast<size_t>(lag) + 1})
      worst = std::max(worst, std::abs(covariance(l) / variance));
  }
  std::printf("  noise period %d: largest |autocorrelation| at 1 to 48 repeats of 1024 steps: %.4f\n", period, worst);
  EXPECT_LE(worst, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Periods, NoiseRepeatTest, ::testing::Values(1, 3, 5),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return "period" + std::to_string(info.param);
                         });

}  // namespace
