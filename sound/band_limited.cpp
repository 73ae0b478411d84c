/*
 * Band-limited synthesis, for listening offline: the chip's output taken as
 * the continuous signal that it is, each channel stepping between levels at
 * the very moment within a sample at which its tone, the noise or the
 * envelope moves, and passed through a low-pass filter before it is
 * sampled, so that the harmonics of its square waves above half the sample
 * rate do not fold back into the sound as aliases. The live output and the
 * offline mode's exact samples are made by the synthesis beside this one,
 * from the same queue and generators, with the same rules.
 *
 * How: the exact synthesis shows a step of a channel in the first sample
 * after it; here each step also adds the filter's step response, less that
 * plain step, to the coming samples (its residual, read from a table by the
 * step's place within its sample). The filter is a Kaiser-windowed sinc
 * 24 samples long: flat within 0.001 dB up to 16 kHz, 0.4 dB down at
 * 18.5 kHz, more than 88 dB down from 27 kHz (so that nothing folds back
 * below 17 kHz). It is linear in phase, so the render lags the exact
 * samples by half its length, 12 samples; that is also what keeps it
 * causal.
 *
 * Depends on the timed write queue (through the run of the synthesis), the
 * generators and the scope tap's ring.
 */
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "sound/sound_private.h"

namespace {

constexpr int kTaps = ay::kBandLimitTaps;
constexpr int kDelay = ay::kBandLimitDelay;
// Table rows a sample, with linear interpolation between them: the step's
// place within its sample is then good to about -93 dB.
constexpr int kPhases = 128;
// The filter's cutoff (its -6 dB point), midway between the flat band's
// end (16 kHz) and the stop band's start (27 kHz), and its Kaiser window's
// beta, for about 95 dB of stop band.
constexpr double kCutoffHz = 21500;
constexpr double kKaiserBeta = 9.5;
constexpr double kPi = 3.14159265358979323846;

// residual[q][j]: what a unit step at q / kPhases of a sample before a
// sample adds to the band-limited output j samples later, beyond the
// exact step that the delayed plain samples already show from kDelay on.
float residual[kPhases + 1][kTaps];
bool built;

double besselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; term > 1e-17 * sum; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

// The filter's response at t samples after a unit impulse, 0 outside its
// length; it peaks at kDelay.
double impulseResponse(double t) {
  const double u = (t - kDelay) / kDelay;
  if (u <= -1 || u >= 1) return 0;
  const double fc = kCutoffHz / ay::kSampleRate;  // cycles a sample
  const double x = 2 * kPi * fc * (t - kDelay);
  const double sinc = x == 0 ? 1 : std::sin(x) / x;
  return 2 * fc * sinc * besselI0(kKaiserBeta * std::sqrt(1 - u * u)) / besselI0(kKaiserBeta);
}

// The step response on a grid of 1 / kPhases of a sample (Simpson's rule
// over each interval), scaled so that it ends at exactly 1.
void build() {
  constexpr int kPoints = kTaps * kPhases + 1;
  constexpr int kSub = 8;  // Simpson intervals within a grid interval
  static double step[kPoints];
  step[0] = 0;
  for (int i = 1; i < kPoints; ++i) {
    const double a = (i - 1.0) / kPhases, h = 1.0 / kPhases / kSub;
    double sum = 0;
    for (int k = 0; k < kSub; ++k) {
      const double t = a + k * h;
      sum += h / 6 * (impulseResponse(t) + 4 * impulseResponse(t + h / 2) + impulseResponse(t + h));
    }
    step[i] = step[i - 1] + sum;
  }
  for (int q = 0; q <= kPhases; ++q)
    for (int j = 0; j < kTaps; ++j)
      residual[q][j] = static_cast<float>(step[j * kPhases + q] / step[kPoints - 1] - (j >= kDelay ? 1 : 0));
  built = true;
}

// Carried from run to run and from pull to pull.
float pending[kTaps];                   // residuals already added to the coming samples
int32_t recentLevels[kDelay];           // the exact samples of the last kDelay samples
int32_t channelOut[ay::kChannelCount];  // each channel's output at the current sample

// A step of `delta` of the output, `before` (0 to 1) of a sample ahead of
// the sample at `at`.
void addStep(float *at, float before, float delta) {
  const float x = before * kPhases;
  const int q = std::min(static_cast<int>(x), kPhases - 1);
  const float a = x - static_cast<float>(q);
  const float *r0 = residual[q], *r1 = residual[q + 1];
  for (int j = 0; j < kTaps; ++j) at[j] += delta * (r0[j] + a * (r1[j] - r0[j]));
}

// A move of the noise or the envelope within a sample: how long before the
// sample's end it happened, and the noise signal or envelope level after it.
struct SharedMove {
  float before;
  bool envelope;
  uint32_t value;
};

// One run's generator settings and accumulators.
struct Generators {
  uint32_t phase[ay::kChannelCount], step[ay::kChannelCount];
  bool toneOff[ay::kChannelCount], noiseOff[ay::kChannelCount], fromEnvelope[ay::kChannelCount];
  uint32_t level[ay::kChannelCount], shift[ay::kChannelCount];
  float perStep[ay::kChannelCount];  // samples a unit of phase
  const uint32_t *pattern;
  int32_t envelopePos;
  uint32_t envelopeAdd, envelopeMask, envelopeEntries;
  float perEnvelopeUnit;
  uint32_t noiseState, noisePos, noiseAdd;
  float perNoiseUnit;
  bool anyNoise, anyEnvelope;

  uint32_t output(int c, bool tone, bool noise, uint32_t envelope) const {
    const bool sounds = (toneOff[c] || tone) && (noiseOff[c] || noise);
    return sounds ? (fromEnvelope[c] ? envelope : level[c]) >> shift[c] : 0;
  }
  uint32_t envelopeLevel() const { return pattern[envelopePos >> ay::kAccumulatorShift] & 0xFFFF; }
};

Generators load() {
  Generators g;
  for (int c = 0; c < ay::kChannelCount; ++c) {
    const __ay_Channel &channel = __ay_Channels[c];
    g.phase[c] = channel.phase;
    g.step[c] = channel.step;
    g.perStep[c] = channel.step ? 1.0f / static_cast<float>(channel.step) : 0;
    const bool averaged = ay::toneHeardAsItsAverage(channel);
    g.toneOff[c] = channel.toneMask == 0 || averaged;
    g.shift[c] = averaged ? ay::kAverageShift : 0;
    g.noiseOff[c] = channel.noiseMask == 0;
    g.fromEnvelope[c] = channel.amplitude == &__ay_EnvelopeVolume;
    g.level[c] = channel.level & 0xFFFF;
  }
  g.pattern = __ay_EnvelopePattern;
  g.envelopePos = __ay_EnvelopePos;
  g.envelopeAdd = __ay_EnvelopeAdd;
  g.envelopeMask = __ay_EnvelopeMask;
  g.envelopeEntries = (g.envelopeMask >> ay::kAccumulatorShift) + 1;
  g.perEnvelopeUnit = g.envelopeAdd ? 1.0f / static_cast<float>(g.envelopeAdd) : 0;
  g.noiseState = __ay_NoiseState;
  g.noisePos = __ay_NoisePos;
  g.noiseAdd = __ay_NoiseAdd;
  g.perNoiseUnit = g.noiseAdd ? 1.0f / static_cast<float>(g.noiseAdd) : 0;
  g.anyNoise = !(g.noiseOff[0] && g.noiseOff[1] && g.noiseOff[2]);
  g.anyEnvelope = g.fromEnvelope[0] || g.fromEnvelope[1] || g.fromEnvelope[2];
  return g;
}

void store(const Generators &g, uint32_t lastEnvelope) {
  for (int c = 0; c < ay::kChannelCount; ++c) __ay_Channels[c].phase = g.phase[c];
  __ay_NoiseState = g.noiseState;
  __ay_NoisePos = g.noisePos;
  __ay_EnvelopePos = g.envelopePos;
  __ay_EnvelopeVolume = lastEnvelope;
}

// The moves of one sample's advance, the tones' flips and the shared ones
// in the order they happened, turned into each channel's steps; `at` is
// the residual of the sample after the advance.
void stepChannels(const Generators &g, const bool (&flipped)[ay::kChannelCount],
                  const float (&flipBefore)[ay::kChannelCount], const SharedMove *moves, int moveCount, float *at) {
  const uint32_t envelopeBefore = g.envelopeLevel();
  for (int c = 0; c < ay::kChannelCount; ++c) {
    const bool toneMoves = flipped[c] && !g.toneOff[c];
    bool sharedMoves = false;
    for (int k = 0; k < moveCount; ++k) sharedMoves |= moves[k].envelope ? g.fromEnvelope[c] : !g.noiseOff[c];
    if (!toneMoves && !sharedMoves) continue;
    bool tone = (g.phase[c] >> ay::kAccumulatorShift) & 1, noise = g.noiseState & 1;
    uint32_t envelope = envelopeBefore;
    const auto follow = [&](float before) {
      const uint32_t out = g.output(c, tone, noise, envelope);
      if (out == static_cast<uint32_t>(channelOut[c])) return;
      addStep(at, before, static_cast<float>(static_cast<int32_t>(out) - channelOut[c]));
      channelOut[c] = static_cast<int32_t>(out);
    };
    bool toneDone = !toneMoves;
    for (int k = 0; k < moveCount; ++k) {
      // The earlier move lies further before the sample's end.
      if (!toneDone && flipBefore[c] >= moves[k].before) {
        tone = !tone;
        follow(flipBefore[c]);
        toneDone = true;
      }
      if (moves[k].envelope) {
        envelope = moves[k].value;
      } else {
        noise = moves[k].value;
      }
      follow(moves[k].before);
    }
    if (!toneDone) {
      tone = !tone;
      follow(flipBefore[c]);
    }
  }
}

// Plays n samples (n >= 1) of the generator state into out[], lagging
// kDelay samples, with the steps at their places within the samples.
template <bool kTap>
void playRun(float *out, uint32_t n) {
  constexpr uint32_t kChunk = 64;
  constexpr int kShift = ay::kAccumulatorShift;
  Generators g = load();
  float resid[kChunk + kTaps] = {};
  int32_t levels[kDelay + kChunk];
  std::memcpy(resid, pending, sizeof pending);
  std::memcpy(levels, recentLevels, sizeof recentLevels);

  // What the run's settings change at its first sample: steps right at it.
  const uint32_t envelopeNow = g.envelopeLevel();
  for (int c = 0; c < ay::kChannelCount; ++c) {
    const int32_t now = static_cast<int32_t>(g.output(c, (g.phase[c] >> kShift) & 1, g.noiseState & 1, envelopeNow));
    if (now != channelOut[c]) addStep(resid, 0, static_cast<float>(now - channelOut[c]));
    channelOut[c] = now;
  }

  uint32_t lastEnvelope = envelopeNow;
  while (n > 0) {
    const uint32_t m = std::min(n, kChunk);
    for (uint32_t i = 0; i < m; ++i) {
      levels[kDelay + i] = channelOut[0] + channelOut[1] + channelOut[2];
      if constexpr (kTap) {
        for (int c = 0; c < ay::kChannelCount; ++c) __ay_Scope[c][__ay_ScopePos] = static_cast<uint16_t>(channelOut[c]);
        __ay_ScopePos = (__ay_ScopePos + 1) & ay::kScopeMask;
      }
      lastEnvelope = g.envelopeLevel();

      // The advance to the next sample, and what moves on the way.
      bool flipped[ay::kChannelCount], anyMove = false;
      float flipBefore[ay::kChannelCount];
      for (int c = 0; c < ay::kChannelCount; ++c) {
        const uint32_t next = g.phase[c] + g.step[c];
        flipped[c] = ((next ^ g.phase[c]) >> kShift) & 1;
        flipBefore[c] = static_cast<float>(next & ay::kFractionMask) * g.perStep[c];
        anyMove |= flipped[c] && !g.toneOff[c];
      }
      const uint32_t noiseSteps = ay::multiplesPassed(g.noisePos, g.noiseAdd);
      const int32_t envelopeNext = ay::envelopeAdvance(g.envelopePos, g.envelopeAdd, g.envelopeMask);
      const uint32_t envelopeSteps = ((g.envelopePos >> kShift) - (envelopeNext >> kShift)) & (g.envelopeEntries - 1);
      anyMove |= (noiseSteps && g.anyNoise) || (envelopeSteps && g.anyEnvelope);

      if (anyMove) {
        // Each move's time before the next sample, in the order they came.
        SharedMove noiseMoves[ay::kMostStepsPerSample], envelopeMoves[ay::kMostStepsPerSample];
        int noiseCount = 0, envelopeCount = 0;
        if (g.anyNoise) {
          const int64_t end = static_cast<int64_t>(g.noisePos & ay::kFractionMask) + g.noiseAdd;
          for (uint32_t k = 0; k < noiseSteps; ++k)
            noiseMoves[noiseCount++] = {static_cast<float>(end - (int64_t{k + 1} << kShift)) * g.perNoiseUnit, false,
                                        (g.noiseState >> (k + 1)) & 1};
        }
        if (g.anyEnvelope) {
          const int64_t end = static_cast<int64_t>(g.envelopePos) - g.envelopeAdd;
          const int32_t entry = g.envelopePos >> kShift;
          for (uint32_t k = 0; k < envelopeSteps; ++k) {
            const int64_t boundary = int64_t{entry - static_cast<int32_t>(k)} << kShift;
            envelopeMoves[envelopeCount++] = {
                static_cast<float>(boundary - end) * g.perEnvelopeUnit, true,
                g.pattern[(entry - static_cast<int32_t>(k) - 1) & (g.envelopeEntries - 1)] & 0xFFFF};
          }
        }
        SharedMove moves[2 * ay::kMostStepsPerSample];
        const int moveCount = noiseCount + envelopeCount;
        std::merge(noiseMoves, noiseMoves + noiseCount, envelopeMoves, envelopeMoves + envelopeCount, moves,
                   [](const SharedMove &a, const SharedMove &b) { return a.before > b.before; });
        stepChannels(g, flipped, flipBefore, moves, moveCount, resid + i + 1);
      }

      for (int c = 0; c < ay::kChannelCount; ++c) g.phase[c] += g.step[c];
      g.noiseState = ay::noiseSteps(g.noiseState, noiseSteps);
      g.noisePos += g.noiseAdd;
      g.envelopePos = envelopeNext;
    }
    for (uint32_t i = 0; i < m; ++i) out[i] = static_cast<float>(levels[i]) + resid[i];
    std::memmove(resid, resid + m, kTaps * sizeof resid[0]);
    std::fill(resid + kTaps, resid + kTaps + m, 0.0f);
    std::memmove(levels, levels + m, kDelay * sizeof levels[0]);
    out += m;
    n -= m;
  }
  std::memcpy(pending, resid, sizeof pending);
  std::memcpy(recentLevels, levels, sizeof recentLevels);
  store(g, lastEnvelope);
}

}  // namespace

extern "C" {

void __ay_ResetBandLimited(void) {
  std::memset(pending, 0, sizeof pending);
  std::memset(recentLevels, 0, sizeof recentLevels);
  std::memset(channelOut, 0, sizeof channelOut);
}

void __ay_BandLimitedUpdate(float *samples, uint32_t count) {
  if (!built) build();
  uint32_t i = 0;
  while (i < count) {
    const uint32_t n = __ay_NextRun(count - i);
    if (__ay_ScopeTapOn) {
      playRun<true>(samples + i, n);
    } else {
      playRun<false>(samples + i, n);
    }
    i += n;
  }
}
}
