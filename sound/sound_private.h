/*
 * Sound side, private: the whole state of the emulated AY-3-8912 and the
 * operations on it, for the sound side's own files and the tests; the
 * runtime comes in through sound/sound.h only. The chip knows nothing of
 * its platform: the audio output's part, which holds Allegro's stream, is
 * sound/output_private.h. C++ only.
 *
 * How a register write travels: ay_Write stores it in the register file and
 * appends it to the ring of timed audio events, stamped in sound ticks; the
 * synthesis enacts each event on the generators at the output sample where
 * it falls due and mixes the three channels; the audio output runs the
 * synthesis whenever Allegro's stream has a buffer ready (or the program
 * pulls the samples, offline).
 */
#ifndef RTSIM_SOUND_PRIVATE_H
#define RTSIM_SOUND_PRIVATE_H

#include <cstdint>

#include <rtsim/rtsim.h>

#include "sound/sound.h"

namespace ay {
// Ports, decoded on all 16 bits.
constexpr uint16_t kSelectPort = AY_SELECT_PORT;
constexpr uint16_t kDataPort = AY_DATA_PORT;
constexpr uint16_t kMarkerPort = AY_MARKER_PORT;

constexpr int kRegisterCount = AY_REGISTERS;
// Register-number bit sets of the registers that keep 4 and 5 bits.
constexpr uint32_t kFourBitRegisters = 0x202A;  // R1, R3, R5, R13
constexpr uint32_t kFiveBitRegisters = 0x0740;  // R6, R8, R9, R10

// Register numbers of the events that are no chip register.
constexpr uint8_t kMarkerEvent = 16;      // from the marker port
constexpr uint8_t kTimeMarkerEvent = 17;  // appended by the output to an empty queue

constexpr uint32_t kRingSize = 65536;
constexpr uint32_t kRingMask = kRingSize - 1;

// Sound ticks to samples: 44100 samples a second against 3545400 ticks.
constexpr uint32_t kSamplesPerTickNumerator = 147;
constexpr uint32_t kSamplesPerTickDenominator = 11818;
constexpr uint32_t kTicksPerSecond = 3545400;
constexpr uint32_t kSampleRate = AY_SAMPLE_RATE;

// Generator accumulators: 2^22 units are one tone half-cycle, one noise
// step or one envelope step.
constexpr uint32_t kAudioNumerator = 21074950;
constexpr int kAccumulatorShift = 22;
constexpr uint32_t kHalfCycle = 1u << kAccumulatorShift;
constexpr uint32_t kFractionMask = kHalfCycle - 1;
constexpr int kChannelCount = 3;
constexpr int kEnvelopePatternCount = 5;
constexpr int kEnvelopeEntries = 32;
constexpr int kLevelCount = 16;

// The fewest ticks that make a count of samples, for counts below 2^18.
constexpr uint32_t samplesToTicks(uint32_t samples) {
  return (samples * kSamplesPerTickDenominator + kSamplesPerTickNumerator - 1) / kSamplesPerTickNumerator;
}

// Whole samples in a count of ticks, exact for any 32-bit count.
constexpr uint32_t ticksToSamples(uint32_t ticks) {
  return static_cast<uint32_t>(uint64_t{ticks} * kSamplesPerTickNumerator / kSamplesPerTickDenominator);
}
// The same for the offline output's running count, exact below 2^56 ticks.
constexpr uint64_t ticksToSamples(uint64_t ticks) {
  return ticks * kSamplesPerTickNumerator / kSamplesPerTickDenominator;
}

// The chip's noise generator: a 17-bit shift register that feeds back the
// exclusive or of its bits 0 and 3 into bit 16 at each step; bit 0 is the
// noise signal. From any state but 0 it runs through all 131071 others.
constexpr int kNoiseBits = 17;
constexpr uint32_t kNoiseStateMask = (1u << kNoiseBits) - 1;
constexpr uint32_t kNoiseStart = 1;
// The fastest noise and envelope (period 0 or 1) pass 2.5 multiples of
// 2^22 a sample.
constexpr uint32_t kMostStepsPerSample = 3;

// How many multiples of 2^22 an accumulator passes on its way up from pos
// by add, counted modulo 2^32 like the accumulator (add below 2^32 - 2^22).
constexpr uint32_t kWholeMask = (1u << (32 - kAccumulatorShift)) - 1;
constexpr uint32_t multiplesPassed(uint32_t pos, uint32_t add) {
  return (((pos + add) >> kAccumulatorShift) - (pos >> kAccumulatorShift)) & kWholeMask;
}

// The noise generator k steps on (k up to 14: until then each new bit comes
// from bits that were there before the first of the k steps).
constexpr uint32_t noiseSteps(uint32_t state, uint32_t k) {
  return (state >> k) | (((state ^ (state >> 3)) & ((1u << k) - 1)) << (kNoiseBits - k));
}
static_assert(kMostStepsPerSample <= 14, "the noise takes its steps of a sample at once");

// The generator's signal over its next steps, all at once: bit t is bit 0
// after t steps from `state`, for t below `count` (up to 64), so that bits
// t to t + 16 are the state after t steps. Bit t + 17 is bit t xor bit
// t + 3, which gives 14 new bits from the known ones at a time.
constexpr uint32_t kMostNoiseBits = 64;
inline uint64_t noiseBits(uint32_t state, uint32_t count) {
  uint64_t bits = state;
  for (uint32_t known = kNoiseBits; known < count; known += 14)
    bits |= (((bits >> (known - kNoiseBits)) ^ (bits >> (known - 14))) & 0x3FFF) << known;
  return bits;
}

// The envelope's position after it has counted down by `down`: a one-shot
// shape holds entry 0, a loop wraps to its top entry, keeping the fraction.
// Counting down by a sample's step at a time or by several samples' at once
// gives the same, as long as `down` stays below 2^31 - 2^27 (where a
// one-shot position, 32 entries at most, could wrap to positive).
constexpr uint32_t kMostEnvelopeCountDown = 0x78000000;
constexpr int32_t envelopeAdvance(int32_t pos, uint32_t down, uint32_t mask) {
  const int32_t next = static_cast<int32_t>((static_cast<uint32_t>(pos) - down) & mask);
  return next < 0 ? 0 : next;
}

// The band-limited synthesis: its filter's length and the lag of its
// output behind the exact samples, in samples.
constexpr int kBandLimitTaps = 24;
constexpr int kBandLimitDelay = kBandLimitTaps / 2;

// The scope tap's ring of the latest samples of each channel.
constexpr uint32_t kScopeSamples = 4096;
constexpr uint32_t kScopeMask = kScopeSamples - 1;
}  // namespace ay

extern "C" {

// Ports and register file.
extern uint8_t __ay_CReg;  // selected register, 0 to 15
extern uint8_t __ay_Registers[ay::kRegisterCount];

// Timed write queue: a ring of audio events; equal indices mean empty.
struct __ay_AudioEvent {
  uint8_t value;
  uint8_t reg;         // 0-15 chip register, 16 marker, 17 time marker
  uint32_t delay;      // samples from the previous event's due point
  uint32_t time;       // sound-tick stamp
  uint32_t remainder;  // 0 to 11817, in 1/11818 sample, carried to the next event
};
static_assert(sizeof(__ay_AudioEvent) == 16, "an audio event is 16 bytes");

extern __ay_AudioEvent __ay_AudioBuffer[ay::kRingSize];
extern uint32_t __ay_AudioWritePtr;     // next record to fill
extern uint32_t __ay_AudioReadPtr;      // head: oldest event not yet enacted
extern uint32_t __ay_AudioProcessTime;  // samples played since the last enacted event's due point
extern uint32_t __ay_TotalTime;         // sound ticks since start-up; the stamp of every write
}

namespace ay {
inline bool queueEmpty() { return __ay_AudioReadPtr == __ay_AudioWritePtr; }
}  // namespace ay

extern "C" {
// Appends an event: fills the record at the write index with the register
// number, the value and the stamp, works out its delay and publishes it.
void __ay_WriteAudioEvent(uint8_t reg, uint8_t value, uint32_t time);
// Empties the queue; the first event's delay then counts from tick 0.
void __ay_ResetQueue(void);
// Appends a time marker stamped with the present: a reference point that
// keeps the gap between consecutive stamps short while nothing is written.
void __ay_AppendTimeMarker(void);

// Generators.
struct __ay_Channel {
  uint32_t period;      // 12-bit tone period
  uint32_t toneMask;    // 0xFFFF tone enabled, 0 disabled
  uint32_t noiseMask;   // 0xFFFF noise enabled, 0 disabled
  uint32_t level;       // fixed amplitude, an entry of __ay_Levels
  uint32_t *amplitude;  // &level, or &__ay_EnvelopeVolume
  uint32_t phase;       // bit 22 is the tone signal
  uint32_t step;        // added to the phase every sample
};
}

namespace ay {
// A tone whose half-cycle is shorter than a sample (periods 0 to 5, which
// park the channel with a step of 0, as the reset's period 0 leaves it) is a
// square of 22 to 110 kHz on the chip, which every output stage and ear
// hears as its average: the channel then sounds half its amplitude, as if
// its tone were off and its level halved, in either synthesis. A square at
// period 6 averages half the amplitude too, so the change makes no click.
inline bool toneHeardAsItsAverage(const __ay_Channel &channel) { return channel.step == 0 && channel.toneMask != 0; }
constexpr uint32_t kAverageShift = 1;  // half the amplitude
}  // namespace ay

extern "C" {
extern uint32_t __ay_AudioNumerator;  // 21074950 once the stream opened, else 0
extern const uint32_t __ay_Levels[ay::kLevelCount];
extern __ay_Channel __ay_Channels[ay::kChannelCount];
extern uint32_t __ay_NoiseState;  // the noise generator's 17 bits; bit 0 is the noise signal
extern uint32_t __ay_NoisePos;    // the generator steps each time this passes a multiple of 2^22
extern uint32_t __ay_NoiseAdd;
extern uint32_t __ay_EnvelopePatterns[ay::kEnvelopePatternCount][ay::kEnvelopeEntries];
extern const uint32_t *__ay_EnvelopePattern;  // the pattern in use
extern int32_t __ay_EnvelopePos;              // counts down; bits 22 up are the entry
extern uint32_t __ay_EnvelopeAdd;
extern uint32_t __ay_EnvelopeMask;    // one-shot 0xFFFFFFFF, loops 0x03FFFFFF / 0x07FFFFFF
extern uint32_t __ay_EnvelopePitch;   // R12:R11
extern uint32_t __ay_EnvelopeVolume;  // the envelope's amplitude at the current sample

void __ay_InitTables(void);
void __ay_ResetChannels(void);
void __ay_FixChannel(unsigned int channel);
void __ay_FixEnvelope(void);
// Applies the head of the (non-empty) queue and advances the read index.
void __ay_EnactAudioEvent(void);

// Start-up shared by both outputs. The chip as every start-up leaves it:
// register 0 selected, the sound time at 0, the tables built, the queue
// empty. Then, once someone consumes the samples, the generators' steps and
// channels.
void __ay_ResetChip(void);
void __ay_StartGenerators(void);

// Synthesis.
extern uint32_t __ay_WrittenSamples;  // samples handed to the stream since the last latency reset
void __ay_AudioUpdateFunction(uint16_t *samples, int32_t count);
// Enacts the events due now and starts the next run of samples, at most
// `left` (1 or more) of them, which the generator state then plays unchanged
// apart from its accumulators: its length.
uint32_t __ay_NextRun(uint32_t left);

// Band-limited synthesis: the same runs as the synthesis's, each channel's
// steps at their places within the samples, through a low-pass filter; the
// output (in the exact samples' units) lags them by kBandLimitDelay.
void __ay_BandLimitedUpdate(float *samples, uint32_t count);
// The render's own state back to silence, for a start-up.
void __ay_ResetBandLimited(void);

// Scope tap: off until a program first reads it; then every run of the
// synthesis also keeps each channel's own output (0 to 16383, what it adds
// to the mix) in a ring of the latest samples.
extern int __ay_ScopeTapOn;
extern uint16_t __ay_Scope[ay::kChannelCount][ay::kScopeSamples];
extern uint32_t __ay_ScopePos;  // where the next sample goes
}

#endif  // RTSIM_SOUND_PRIVATE_H
