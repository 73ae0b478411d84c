/*
 * Audio output. Until the stream is joined to the chip emulation the sound
 * side is silent: start-up enables nothing and updates only keep the
 * sound-tick clock.
 */
#include "sound/sound_private.h"

extern "C" {

int32_t __ay_AudioEnabled;

void __ay_Init(void) {
  __ay_TotalTime = 0;
  __ay_AudioEnabled = 0;
}

void __ay_Update(unsigned int ticks) { __ay_TotalTime += ticks; }

void __ay_Pause(void) {}
void __ay_Unpause(void) {}
void __ay_Exit(void) {}
}
