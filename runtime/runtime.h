/*
 * Runtime core, the door for the other subsystems: the screen and the back
 * buffers that the blitter draws into, the batched charge of its rows, the
 * cycle total that the sound chip's ports align to, and the time units they
 * share. C++ only.
 */
#ifndef RTSIM_RUNTIME_H
#define RTSIM_RUNTIME_H

#include <cstdint>

#include <rtsim/rtsim.h>

// Allegro's bitmap, declared ahead as Allegro's own headers do: the door
// names it only, so that a subsystem that never calls Allegro (the sound
// chip) includes it without Allegro's header.
struct BITMAP;

namespace rt {
constexpr int32_t kCyclesPerLine = RT_CYCLES_PER_LINE;
constexpr int32_t kCyclesPerFrame = RT_CYCLES_PER_FRAME;
constexpr uint32_t kCyclesPerSoundTick = 6;
constexpr int kScreenWidth = RT_SCREEN_WIDTH;
constexpr int kScreenHeight = RT_SCREEN_HEIGHT;
constexpr int kPaletteIndexOfColour0 = RT_BLACK;  // palette index = colour byte XOR 0x0A
}  // namespace rt

extern "C" {
// -1 from rt_Init to rt_Exit, 0 before and after: graphics are made only
// while the library runs.
extern int __rt_running;
// All cycles charged since the start, modulo 2^32.
extern uint32_t __rt_TotalCycles;
// A batch of `parts` (1 or more) charges of `cycles` (0 or more) each, for
// work done in as many pieces, each piece after its charge: charges all of
// them at once where that is the same as one by one, else the first only.
// Returns how many it charged; the caller does that many pieces, then asks
// for the rest.
int32_t __rt_WaitCyclesEach(int32_t parts, int32_t cycles);
// The two back buffers; programs draw into __rt_backbuf[__rt_bufptr].
extern BITMAP *__rt_backbuf[2];
extern int __rt_bufptr;
}

#endif  // RTSIM_RUNTIME_H
