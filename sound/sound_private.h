/*
 * Sound side, private: what the cycle clock and the lifecycle drive, and
 * what the tests reach. C++ only.
 */
#ifndef RTSIM_SOUND_PRIVATE_H
#define RTSIM_SOUND_PRIVATE_H

#include <cstdint>

extern "C" {

extern uint32_t __ay_TotalTime;
extern int32_t __ay_AudioEnabled;

void __ay_Init(void);
void __ay_Update(unsigned int ticks);
void __ay_Pause(void);
void __ay_Unpause(void);
void __ay_Exit(void);
}

#endif  // RTSIM_SOUND_PRIVATE_H
