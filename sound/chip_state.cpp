/*
 * The whole state of the emulated sound chip in one place: the register
 * file, the timed write queue, the tone, noise and envelope generators and
 * the synthesis count. Everything starts at zero with the program; the
 * audio output's start-up sets what it lists.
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
uint16_t __ay_NoiseWave[ay::kNoiseEntries];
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
}
