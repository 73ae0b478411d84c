/*
 * Runtime core, private side: the lifecycle, display and cycle-clock state
 * and operations, for the runtime's own files and the tests. C++ only.
 */
#ifndef RTSIM_RUNTIME_PRIVATE_H
#define RTSIM_RUNTIME_PRIVATE_H

#include <atomic>
#include <cstdint>

#include "base/shown_level.h"
#include "runtime/runtime.h"

namespace rt {
constexpr int kTimerHz = 250;
constexpr int kTimerTicksPerFrame = kTimerHz / RT_FRAMES_PER_SECOND;  // 5
constexpr int kMsPerTimerTick = 1000 / kTimerHz;
constexpr uint64_t kMicrosecondsPerMs = 1000;
// The timer's period in microseconds: 4772 of Allegro's units of
// 1/1193181 s (3999.4 us), to the microsecond; the wait checks the tick
// count after each sleep, so this only places the sleep's deadline.
constexpr uint64_t kTimerTickMicroseconds = 3999;
// How often a tick that is not in by its moment is looked for: the timer's
// thread, woken late, is mostly a fraction of a millisecond behind.
constexpr uint64_t kLateTickStepMicroseconds = 250;
constexpr int kWindowWidth = platform::kWindowScale * kScreenWidth;
constexpr int kWindowHeight = platform::kWindowScale * kScreenHeight;
constexpr int kStartupFrames = 75;
}  // namespace rt

extern "C" {

// Cycle clock.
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

// Lifecycle. Shared with the desktop's event thread: the close-button
// callback stores -1, rtSim_QuitWanted loads it.
extern std::atomic<int> __rt_quitvar;
// What the start-up returned, given again to an rt_Init while running.
extern int __rt_initresult;
// -1 once the library has started Allegro, for the desktop (rt_Init) or
// without one (rtSim_InitOffline): Allegro then stays up to the end of the
// process, as a second start would break it.
extern int __rt_allegrostarted;
// The end of every start-up, on the desktop or offline: the budget, the
// running state and both back buffers; 0 when a back buffer could not be
// made.
int __rt_BeginRun(void);
// The first step of every start-up: a fresh start forgets a close request
// made to an earlier run. Made before anything of the start-up can raise the
// flag (the signal handlers, the close button), so that a request made while
// the library starts is kept: a start-up can take seconds (a busy sound
// server's answer), and the user's Ctrl+C in that time must not be lost.
void __rt_ForgetQuitRequest(void);
// Whether the process is short of memory: it could not map the room of a
// thread's stack.
bool __rt_MemoryShort(void);
void __rt_quitfunc(void);
// SIGINT and SIGTERM raise the quit flag (the lost display: runtime/x11.h).
void __rt_HandleEndSignals(void);
// Around allegro_init, which sets handlers of its own for both signals: they
// are held (blocked) until the library's handlers are set again, and one
// that came meanwhile is then taken by them.
void __rt_HoldEndSignals(void);
void __rt_ReleaseEndSignals(void);

// Display.
extern int __rt_fullscreen;
int __rt_ToggleFullScreen(int depth);
// Alt+Enter's switch: the toggle, with the audio stream stopped while each
// mode is set and started again after it.
void __rt_SwitchDisplay(void);
void __rt_SetPalette(void);
// The palette that __rt_SetPalette installs.
void __rt_MakePalette(RGB *palette);
// Creates both back buffers, cleared, with buffer 0 current; 0 when one
// could not be made.
int __rt_CreateBackBuffers(void);

// Screenshots and recordings (F6, F8): looked at once for the `frames`
// (1 or more) frame boundaries that one charge reached; a recording is
// ended by rt_Exit, and by the process's end.
void __rt_CaptureAtFrameBoundary(int frames);
void __rt_EndCapture(void);

// Offline mode: -1 after rtSim_InitOffline. Nothing is shown and the clock
// never waits for real time; the program pulls the sound itself.
extern int __rt_offline;
// Headless (RTSIM_HEADLESS=1): rt_Init starts as offline, without a display
// or a sound device and unpaced, and the run is the desktop's otherwise.
extern int __rt_headless;
bool __rt_HeadlessWanted(void);
// The headless start-up's services; false when Allegro cannot start.
bool __rt_StartHeadless(void);
// A headless run makes the samples that its time made due, as a stream
// would, and drops them.
void __rt_MakeHeadlessSound(void);
}

#endif  // RTSIM_RUNTIME_PRIVATE_H
