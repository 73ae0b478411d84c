/*
 * Runtime core, private side: the cycle clock's state and operations, for
 * the runtime's own files and the tests. Free of Allegro, so that the
 * sound chip's tests drive the clock without its header. C++ only.
 */
#ifndef RTSIM_CLOCK_PRIVATE_H
#define RTSIM_CLOCK_PRIVATE_H

#include <atomic>
#include <cstdint>

#include "runtime/runtime.h"

extern "C" {
extern int32_t __rt_expendedcycles;
extern uint32_t __rt_AYOffset;
// Shared with Allegro's timer thread: the timer adds 1 with one atomic
// increment; the clock subtracts 5 or stores 0 with one atomic operation.
extern std::atomic<int> __rt_timervar;
// -1 once rt_Init has installed the 250 Hz timer: frame boundaries then wait
// for it. Before, there is nothing to wait for: a boundary counts the frame
// and goes on at once.
extern int __rt_paced;
// Whether Alt and Enter were both down at the previous frame boundary's check.
extern int __rt_altenterheld;
void __rt_timerfunc(void);
// When the timer last ticked, on the wait's clock and the timer's grid of
// ticks: stored by the timer after its increment, so that a tick count
// read with it is never older.
extern std::atomic<uint64_t> __rt_lasttick;
// The frame wait's clock (runtime/sleep.cpp): the monotonic time in
// microseconds, and one sleep to a moment of it (at once if it is past).
uint64_t __rt_NowMicroseconds(void);
void __rt_SleepUntil(uint64_t deadline);
// Asks the scheduler for short time slices for the program's threads, so
// that the frame's wake preempts a busy program on the same core
// (runtime/short_slices.cpp).
void __rt_AskShortSlices(void);
// Whether a charge of this many cycles (0 or more), made at once or in
// parts, would reach no frame boundary and make the sound side look at
// nothing: then it leaves every count the same either way.
bool __rt_ChargeIsQuiet(int64_t cycles);
// The emulated time back to 0: the cycle total, the frame's count and the
// cycles not yet handed to the sound side.
void __rt_ResetClock(void);
}

#endif  // RTSIM_CLOCK_PRIVATE_H
