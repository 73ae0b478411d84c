/*
 * Sound side, the door for the runtime: the start-up and shut-down of the
 * emulated sound chip and its audio output, the update that the cycle clock
 * hands every charge to, and the pause around a display switch. C++ only.
 */
#ifndef RTSIM_SOUND_H
#define RTSIM_SOUND_H

extern "C" {
// Builds the chip's tables, starts Allegro's sound system and the stream.
void __ay_Init(void);
// Advances the sound time by whole sound ticks and serves the stream.
void __ay_Update(unsigned int ticks);
// Stops the live stream around a display-mode switch, then starts it again.
void __ay_Pause(void);
void __ay_Unpause(void);
// Stops the stream and removes Allegro's sound system.
void __ay_Exit(void);
}

#endif  // RTSIM_SOUND_H
