/*
 * Runtime core, private side: the lifecycle, display and cycle-clock state
 * and operations that the other subsystems and the tests reach. C++ only.
 */
#ifndef RTSIM_RUNTIME_PRIVATE_H
#define RTSIM_RUNTIME_PRIVATE_H

#include <atomic>
#include <cstdint>

#include "rtsim.h"

namespace rt {
constexpr int32_t kCyclesPerLine = 1368;
constexpr int32_t kLinesPerFrame = 311;
constexpr int32_t kCyclesPerFrame = kCyclesPerLine * kLinesPerFrame;  // 425448
constexpr uint32_t kCyclesPerSoundTick = 6;
constexpr int kTimerHz = 250;
constexpr int kTimerTicksPerFrame = 5;
constexpr int kMsPerTimerTick = 1000 / kTimerHz;
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 240;
constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr int kStartupFrames = 75;
constexpr int kPaletteIndexOfColour0 = 0x0A;  // palette index = colour byte XOR 0x0A
}  // namespace rt

extern "C" {

// Cycle clock.
extern uint32_t __rt_TotalCycles;
extern int32_t __rt_expendedcycles;
extern uint32_t __rt_AYOffset;
// Shared with Allegro's timer thread: the timer adds 1 with one atomic
// increment; the clock subtracts 5 or stores 0 with one atomic operation.
extern std::atomic<int> __rt_timervar;
// Whether Alt and Enter were both down at the previous frame boundary's check.
extern int __rt_altenterheld;
void __rt_timerfunc(void);

// Lifecycle. Shared with the desktop's event thread: the close-button
// callback stores -1, rtSim_QuitWanted loads it.
extern std::atomic<int> __rt_quitvar;
void __rt_quitfunc(void);
// A lost display ends the process; SIGINT and SIGTERM raise the quit flag.
void __rt_HandleLostDisplay(void);
void __rt_HandleEndSignals(void);

// Display.
extern BITMAP *__rt_backbuf[2];
extern int __rt_bufptr;
extern int __rt_fullscreen;
int __rt_ToggleFullScreen(int depth);
void __rt_SetPalette(void);
}

#endif  // RTSIM_RUNTIME_PRIVATE_H
