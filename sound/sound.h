/*
 * Sound side, the door for the runtime: the start-up and shut-down of the
 * emulated sound chip and its audio output, the update that the cycle clock
 * hands every charge to, the pause around a display switch, and the offline
 * output that the program pulls samples from. C++ only.
 */
#ifndef RTSIM_SOUND_H
#define RTSIM_SOUND_H

#include <cstdint>

namespace ay {
constexpr uint64_t kNoBufferDue = UINT64_MAX;
}

extern "C" {
// Builds the chip's tables, starts Allegro's sound system and the stream.
void __ay_Init(void);
// Every charge: advances the sound time by whole sound ticks and looks at
// the stream once a quarter of a buffer of time has passed since the last
// look.
void __ay_Update(unsigned int ticks);
// A charge that reaches a frame boundary: the same, but always looks.
void __ay_FrameUpdate(unsigned int ticks);
// Whether an update of this many more ticks would look at the stream.
bool __ay_LooksWithin(uint32_t ticks);
// The program waits for real time: the stream is served meanwhile, so that
// a wait of a frame's length never leaves it without sound.
void __ay_Idle(void);
// Microseconds until the stream hands out its next buffer (0: now), or
// ay::kNoBufferDue when none is due before the next frame's service (the
// output is Silent, no stream plays, or the device holds enough).
uint64_t __ay_MicrosecondsToNextBuffer(void);
// Stops the live stream around a display-mode switch, then starts it again.
void __ay_Pause(void);
void __ay_Unpause(void);
// Stops the stream and removes Allegro's sound system; the output is then
// Silent until the next start-up.
void __ay_Exit(void);
// The audio output as the budget overlay shows it: a stream buffer's
// samples and the hold (how far the synthesis plays behind the emulated
// present), in samples; 0 and 0 without a live stream.
void __ay_OutputState(uint32_t *buffer, int32_t *hold);
// Offline output: no stream; the program pulls the samples that the
// emulated time has made due.
void __ay_InitOffline(void);
uint32_t __ay_RenderSamples(uint16_t *samples, uint32_t count);
// The same samples band-limited (see sound/band_limited.cpp).
uint32_t __ay_RenderBandLimited(float *samples, uint32_t count);
}

#endif  // RTSIM_SOUND_H
