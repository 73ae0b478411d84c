/*
 * The whole state of the emulated sound chip in one place: the register
 * file, the timed write queue, the tone, noise and envelope generators, the
 * synthesis count and the scope tap. Everything starts at zero with the
 * program; the start-up of either output (the audio stream's or the
 * offline one) resets it here.
 *
 * Depends on the queue's reset and the generators' tables and channels.
 */
#include "sound/sound_private.h"

extern "C" {

// Ports and register file.
uint8_t __ay_CReg;
uint8_t __ay_Registers[ay::kRegisterCount];

// Timed write queue.
__ay_AudioEvent __ay_AudioBuffer[ay::kRingSize];
uint32_t __ay_AudioWritePtr;
uint32_t __ay_AudioReadPtr;
uint32_t __ay_AudioProcessTime;
uint32_t __ay_TotalTime;

// Generators.
uint32_t __ay_AudioNumerator;
const uint32_t __ay_Levels[ay::kLevelCount] = {0,    225,  335,  476,  693,  1013,  1388,  2243,
                                               2771, 4336, 5778, 7371, 9345, 11260, 13896, 16383};
__ay_Channel __ay_Channels[ay::kChannelCount];
uint32_t __ay_NoiseState;
uint32_t __ay_NoisePos;
uint32_t __ay_NoiseAdd;
uint32_t __ay_EnvelopePatterns[ay::kEnvelopePatternCount][ay::kEnvelopeEntries];
const uint32_t *__ay_EnvelopePattern;
int32_t __ay_EnvelopePos;
uint32_t __ay_EnvelopeAdd;
uint32_t __ay_EnvelopeMask;
uint32_t __ay_EnvelopePitch;
uint32_t __ay_EnvelopeVolume;

// Synthesis.
uint32_t __ay_WrittenSamples;

// Scope tap.
int __ay_ScopeTapOn;
uint16_t __ay_Scope[ay::kChannelCount][ay::kScopeSamples];
uint32_t __ay_ScopePos;

void __ay_ResetChip(void) {
  __ay_CReg = 0;
  __ay_TotalTime = 0;
  __ay_InitTables();
  __ay_ResetQueue();
}

// Without a consumer the numerator stays 0, so that queued writes never
// give the generators a step.
void __ay_StartGenerators(void) {
  __ay_AudioNumerator = ay::kAudioNumerator;
  __ay_ResetChannels();
}
}
