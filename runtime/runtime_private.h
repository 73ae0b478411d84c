/*
 * Runtime core, private side: the lifecycle and display state and
 * operations, with the cycle clock's (runtime/clock_private.h), for the
 * runtime's own files and the tests. C++ only.
 */
#ifndef RTSIM_RUNTIME_PRIVATE_H
#define RTSIM_RUNTIME_PRIVATE_H

#include <atomic>
#include <cstdint>

#include "base/shown_level.h"
#include "runtime/clock_private.h"
#include "runtime/platform.h"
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
