/*
 * Tone, noise and envelope generators: builds the five envelope patterns,
 * starts the noise generator, resets the channels, and turns each queued
 * register write into generator state when it is enacted. The per-sample
 * readout and advance live in the synthesis.
 *
 * Depends on the timed write queue.
 */
#include <cassert>

#include "sound/sound_private.h"

namespace {

constexpr uint32_t kOneShot = 0xFFFFFFFF;
constexpr uint32_t kLoop16 = 0x03FFFFFF;
constexpr uint32_t kLoop32 = 0x07FFFFFF;
// The position starts at the top of its entry, as the chip's counter starts
// a whole step before its first move: the first level lasts a step like
// every later one.
constexpr int32_t topOfEntry(int entry) { return (entry << ay::kAccumulatorShift) | ay::kFractionMask; }
constexpr int32_t kStartAt15 = topOfEntry(15);
constexpr int32_t kStartAt16 = topOfEntry(16);
constexpr int32_t kStartAt31 = topOfEntry(31);

struct EnvelopeShape {
  int pattern;
  uint32_t mask;
  int32_t start;
};

// What R13 restarts the envelope with; the position counts down from the
// start entry through the pattern.
constexpr EnvelopeShape kShapes[16] = {
    {0, kOneShot, kStartAt15}, {0, kOneShot, kStartAt15}, {0, kOneShot, kStartAt15}, {0, kOneShot, kStartAt15},
    {1, kOneShot, kStartAt16}, {1, kOneShot, kStartAt16}, {1, kOneShot, kStartAt16}, {1, kOneShot, kStartAt16},
    {0, kLoop16, kStartAt15},  {0, kOneShot, kStartAt15}, {2, kLoop32, kStartAt15},  {3, kOneShot, kStartAt16},
    {1, kLoop32, kStartAt16},  {4, kOneShot, kStartAt15}, {2, kLoop32, kStartAt31},  {1, kOneShot, kStartAt16},
};

// Level index of entry i (0 to 31) of each pattern.
int patternLevel(int pattern, int i) {
  const int k = i & 15;
  switch (pattern) {
    case 0:
      return k;  // 0..15, 0..15
    case 1:
      return k == 0 ? 0 : 16 - k;  // 0, 15..1, twice
    case 2:
      return i < 16 ? k : 15 - k;  // 0..15, 15..0
    case 3:
      return k == 0 ? 15 : k - 1;  // 15, 0..14, twice
    default:
      return 15 - k;  // 15..0, 15..0
  }
}

void setPeriod(unsigned int channel, uint32_t period) {
  __ay_Channels[channel].period = period;
  __ay_FixChannel(channel);
}

void setMixer(uint32_t v) {
  for (int c = 0; c < ay::kChannelCount; ++c) {
    __ay_Channels[c].toneMask = (v >> c) & 1 ? 0 : 0xFFFF;
    __ay_Channels[c].noiseMask = (v >> (c + 3)) & 1 ? 0 : 0xFFFF;
  }
}

void setVolume(__ay_Channel &channel, uint32_t v) {
  if (v & 0x10) {
    channel.amplitude = &__ay_EnvelopeVolume;  // the level is kept for a later switch back
  } else {
    channel.level = __ay_Levels[v & 0x0F];
    channel.amplitude = &channel.level;
  }
}

// The chip's noise and envelope generators each take one step per
// 16 x period chip clocks, where the tone takes half a cycle per 8 x period:
// their step is half the tone's numerator over the period, a period of 0
// counting as 1. Below a period of 3 the step passes more than one multiple
// of 2^22 a sample: the noise generator steps once for each, the envelope
// skips the entries between.
uint32_t noiseOrEnvelopeStep(uint32_t period) { return (__ay_AudioNumerator >> 1) / (period ? period : 1); }

// Restarts the envelope even when the shape is the one playing; the speed
// stays.
void restartEnvelope(uint32_t shape) {
  if (shape >= 16) return;
  const EnvelopeShape &s = kShapes[shape];
  __ay_EnvelopePattern = __ay_EnvelopePatterns[s.pattern];
  __ay_EnvelopeMask = s.mask;
  __ay_EnvelopePos = s.start;
}

}  // namespace

extern "C" {

void __ay_InitTables(void) {
  __ay_NoiseState = ay::kNoiseStart;
  for (int p = 0; p < ay::kEnvelopePatternCount; ++p)
    for (int i = 0; i < ay::kEnvelopeEntries; ++i) __ay_EnvelopePatterns[p][i] = __ay_Levels[patternLevel(p, i)];
  __ay_EnvelopePattern = __ay_EnvelopePatterns[0];
  __ay_EnvelopePos = 0;
  __ay_EnvelopeAdd = 0;
}

void __ay_ResetChannels(void) {
  for (__ay_Channel &channel : __ay_Channels) {
    channel = __ay_Channel{};
    channel.amplitude = &channel.level;
  }
}

// The chip sounds its clock over 16 x period, a period of 0 counting as 1:
// half a cycle is the numerator over the period. A step of more than half a
// cycle a sample (periods 0 to 5) parks the channel high, where it is heard
// as its average; below that a new period goes on from the running phase.
void __ay_FixChannel(unsigned int channel) {
  __ay_Channel &c = __ay_Channels[channel];
  c.step = __ay_AudioNumerator / (c.period ? c.period : 1);
  if (c.step > ay::kHalfCycle) {
    c.phase = ay::kHalfCycle;
    c.step = 0;
  }
}

void __ay_FixEnvelope(void) { __ay_EnvelopeAdd = noiseOrEnvelopeStep(__ay_EnvelopePitch); }

void __ay_EnactAudioEvent(void) {
  assert(!ay::queueEmpty());
  const __ay_AudioEvent &event = __ay_AudioBuffer[__ay_AudioReadPtr];
  const uint32_t v = event.value;
  switch (event.reg) {
    case 0:
    case 2:
    case 4: {
      const unsigned int c = event.reg / 2;
      setPeriod(c, (__ay_Channels[c].period & 0xF00) | v);
      break;
    }
    case 1:
    case 3:
    case 5: {
      const unsigned int c = event.reg / 2;
      setPeriod(c, (__ay_Channels[c].period & 0xFF) | ((v & 0x0F) << 8));
      break;
    }
    case 6:
      __ay_NoiseAdd = noiseOrEnvelopeStep(v);
      break;
    case 7:
      setMixer(v);
      break;
    case 8:
    case 9:
    case 10:
      setVolume(__ay_Channels[event.reg - 8], v);
      break;
    case 11:
      __ay_EnvelopePitch = (__ay_EnvelopePitch & 0xFF00) | v;
      __ay_FixEnvelope();
      break;
    case 12:
      __ay_EnvelopePitch = (__ay_EnvelopePitch & 0x00FF) | (v << 8);
      __ay_FixEnvelope();
      break;
    case 13:
      restartEnvelope(v);
      break;
    default:
      break;  // R14, R15 and the two markers only mark time
  }
  __ay_AudioReadPtr = (__ay_AudioReadPtr + 1) & ay::kRingMask;
}
}
