/*
 * Sample synthesis: fills a block of output samples, enacting each queued
 * event at the sample where it falls due and, between events, running the
 * generators and mixing the three channels into one unsigned 16-bit sample
 * (the plain sum, 0 to 49149, silence 0). Once the scope tap is on, each
 * run also keeps the three channel outputs that it added up.
 *
 * Depends on the timed write queue, the generators and the scope tap's ring.
 */
#include <algorithm>
#include <cassert>
#include <cstring>

#include "sound/sound_private.h"

namespace {

void enactDueEvents() {
  while (!ay::queueEmpty() && __ay_AudioBuffer[__ay_AudioReadPtr].delay <= __ay_AudioProcessTime) {
    __ay_AudioProcessTime -= __ay_AudioBuffer[__ay_AudioReadPtr].delay;
    __ay_EnactAudioEvent();
  }
}

// Four samples at a time, in the compiler's portable vector types.
typedef uint32_t U32x4 __attribute__((vector_size(16)));
typedef int32_t I32x4 __attribute__((vector_size(16)));
typedef uint16_t U16x4 __attribute__((vector_size(8)));
constexpr uint32_t kLanes = 4;

// Samples per pass: first the envelope and noise of a chunk, read from the
// envelope's pattern and the noise generator's bits, then its tones and
// mix, four samples wide.
constexpr uint32_t kChunk = 64;

// The noise signal at sample i of a span is the generator's after the
// steps taken by then, which its position tells without a running count;
// the generator's bits for a whole span come at once, as no step waits for
// the one before. At the fastest noise a span passes 41 steps.
constexpr uint32_t kNoiseSpan = 16;
static_assert((ay::kFractionMask + uint64_t{kNoiseSpan} * (ay::kAudioNumerator >> 1)) >> ay::kAccumulatorShift <=
                  ay::kMostNoiseBits - ay::kNoiseBits,
              "the noise bits of a span come at once");
static_assert(uint64_t{kNoiseSpan} * (ay::kAudioNumerator >> 1) < ay::kMostEnvelopeCountDown,
              "the envelope counts a span down at once");

// Copies a chunk's channel outputs into the scope ring, in at most two
// pieces where the ring wraps.
void keepForScope(const uint16_t (&chunk)[ay::kChannelCount][kChunk], uint32_t m) {
  const uint32_t pos = __ay_ScopePos;
  const uint32_t first = std::min(m, ay::kScopeSamples - pos);
  for (int c = 0; c < ay::kChannelCount; ++c) {
    std::memcpy(&__ay_Scope[c][pos], chunk[c], first * sizeof chunk[c][0]);
    std::memcpy(&__ay_Scope[c][0], chunk[c] + first, (m - first) * sizeof chunk[c][0]);
  }
  __ay_ScopePos = (pos + m) & ay::kScopeMask;
}

// Plays n samples (n >= 1) from the generator state, which stays fixed for
// the run apart from the accumulators. With kTap the channel outputs that
// make each sample are kept for the scopes too: the one mixing rule serves
// both, and without the tap the loop is the same as before it existed.
template <bool kTap>
void playRun(uint16_t *out, uint32_t n) {
  assert(n >= 1);
  constexpr int kShift = ay::kAccumulatorShift;
  // A channel sounds its amplitude while (its tone is off or high) and (its
  // noise is off or high), as the mixing formula gives; otherwise 0. Its
  // amplitude is the low 16 bits of its own level or of the envelope's,
  // shifted down by one while its tone is heard as its average.
  uint32_t phase[ay::kChannelCount], step[ay::kChannelCount], toneOff[ay::kChannelCount], noiseOff[ay::kChannelCount],
      level[ay::kChannelCount], fromEnvelope[ay::kChannelCount], shift[ay::kChannelCount];
  for (int c = 0; c < ay::kChannelCount; ++c) {
    const __ay_Channel &channel = __ay_Channels[c];
    const bool averaged = ay::toneHeardAsItsAverage(channel);
    phase[c] = channel.phase;
    step[c] = channel.step;
    toneOff[c] = averaged ? ~0u : ~channel.toneMask;
    shift[c] = averaged ? ay::kAverageShift : 0;
    noiseOff[c] = ~channel.noiseMask;
    fromEnvelope[c] = channel.amplitude == &__ay_EnvelopeVolume ? 0xFFFF : 0;
    level[c] = channel.level & 0xFFFF & ~fromEnvelope[c];
  }
  const uint32_t *const pattern = __ay_EnvelopePattern;
  int32_t envelopePos = __ay_EnvelopePos;
  const uint32_t envelopeAdd = __ay_EnvelopeAdd;
  const uint32_t envelopeMask = __ay_EnvelopeMask;
  uint32_t noiseState = __ay_NoiseState;
  uint32_t noisePos = __ay_NoisePos;
  const uint32_t noiseAdd = __ay_NoiseAdd;
  const U32x4 laneIndex = {0, 1, 2, 3};
  alignas(16) uint32_t envelope[kChunk], noise[kChunk];
  alignas(16) uint16_t tapped[kTap ? ay::kChannelCount : 1][kTap ? kChunk : 1];

  while (n > 0) {
    const uint32_t m = n < kChunk ? n : kChunk;
    for (uint32_t start = 0; start < m; start += kNoiseSpan) {
      const uint32_t end = std::min(start + kNoiseSpan, m);
      const uint32_t fraction = noisePos & ay::kFractionMask;
      const uint32_t steps = (fraction + (end - start) * noiseAdd) >> kShift;
      const uint64_t bits = ay::noiseBits(noiseState, steps + ay::kNoiseBits);
      // Each sample's envelope position and noise steps come from the
      // span's start, so no sample waits for the one before.
      for (uint32_t i = start; i < end; ++i) {
        envelope[i] = pattern[ay::envelopeAdvance(envelopePos, (i - start) * envelopeAdd, envelopeMask) >> kShift];
        const uint32_t taken = (fraction + (i - start) * noiseAdd) >> kShift;
        noise[i] = static_cast<uint32_t>(bits >> taken) & 1;
      }
      envelopePos = ay::envelopeAdvance(envelopePos, (end - start) * envelopeAdd, envelopeMask);
      noiseState = static_cast<uint32_t>(bits >> steps) & ay::kNoiseStateMask;
      noisePos += (end - start) * noiseAdd;
    }
    // The lanes of a last, partial group are mixed from zeros and not stored.
    for (uint32_t i = m; i % kLanes != 0; ++i) envelope[i] = noise[i] = 0;
    U32x4 tonePhase[ay::kChannelCount];
    for (int c = 0; c < ay::kChannelCount; ++c) tonePhase[c] = phase[c] + laneIndex * step[c];
    for (uint32_t i = 0; i < m; i += kLanes) {
      U32x4 e, s, sum = {};
      std::memcpy(&e, envelope + i, sizeof e);
      std::memcpy(&s, noise + i, sizeof s);
      const U32x4 noiseHigh = reinterpret_cast<U32x4>(s != 0);
#pragma GCC unroll 3  // one pass per channel, held in registers
      for (int c = 0; c < ay::kChannelCount; ++c) {
        // cppcheck-suppress shiftTooManyBitsSigned ; the arithmetic shift spreads the sign bit (gcc and clang define
        // it)
        const U32x4 toneHigh = reinterpret_cast<U32x4>(reinterpret_cast<I32x4>(tonePhase[c] << (31 - kShift)) >> 31);
        const U32x4 channelOut =
            ((level[c] | (e & fromEnvelope[c])) >> shift[c]) & (toneHigh | toneOff[c]) & (noiseHigh | noiseOff[c]);
        sum += channelOut;
        if constexpr (kTap) {
          // A last, partial group's extra lanes land inside the chunk and are not kept.
          const U16x4 kept = __builtin_convertvector(channelOut, U16x4);
          std::memcpy(&tapped[c][i], &kept, sizeof kept);
        }
        tonePhase[c] += kLanes * step[c];
      }
      const U16x4 samples = __builtin_convertvector(sum, U16x4);
      if (i + kLanes <= m) {
        std::memcpy(out + i, &samples, sizeof samples);
      } else {
        for (uint32_t k = 0; i + k < m; ++k) out[i + k] = samples[k];
      }
    }
    if constexpr (kTap) keepForScope(tapped, m);
    for (int c = 0; c < ay::kChannelCount; ++c) phase[c] += m * step[c];
    // cppcheck-suppress negativeIndex ; m is at least 1, as n > 0 in this loop
    __ay_EnvelopeVolume = envelope[m - 1];
    out += m;
    n -= m;
  }

  for (int c = 0; c < ay::kChannelCount; ++c) __ay_Channels[c].phase = phase[c];
  __ay_NoiseState = noiseState;
  __ay_NoisePos = noisePos;
  __ay_EnvelopePos = envelopePos;
}

}  // namespace

extern "C" {

uint32_t __ay_NextRun(uint32_t left) {
  enactDueEvents();
  // The head, if any, is not due yet, so the run is at least one sample.
  uint32_t n = left;
  if (!ay::queueEmpty()) {
    const uint32_t untilDue = __ay_AudioBuffer[__ay_AudioReadPtr].delay - __ay_AudioProcessTime;
    if (untilDue < n) n = untilDue;
  }
  __ay_AudioProcessTime += n;
  return n;
}

void __ay_AudioUpdateFunction(uint16_t *samples, int32_t count) {
  __ay_WrittenSamples += static_cast<uint32_t>(count);
  if (count <= 0) return;
  const uint32_t total = static_cast<uint32_t>(count);
  uint32_t i = 0;
  while (i < total) {
    const uint32_t n = __ay_NextRun(total - i);
    // The tap is looked at once a run, never per sample.
    if (__ay_ScopeTapOn) {
      playRun<true>(samples + i, n);
    } else {
      playRun<false>(samples + i, n);
    }
    i += n;
  }
}
}
