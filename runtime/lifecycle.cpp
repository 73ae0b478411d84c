/*
 * Runtime lifecycle: rt_Init brings up Allegro, the keyboard, the timer, the
 * sound side, the back buffers and the first display mode and shows the
 * start-up frames; rt_Exit shuts the sound down and releases the buffers.
 * Also the two desktop calls: the quit flag and the window title.
 *
 * Any call in any order is safe. A second rt_Init while running changes
 * nothing. rt_Exit leaves the library as it was before rt_Init, and a later
 * rt_Init starts it afresh. Allegro itself, once started, stays up to the
 * end of the process (its own exit handler removes it): a second
 * allegro_init would break it, and graphics that the program keeps across
 * rt_Exit stay valid, to be drawn after a later rt_Init or freed.
 *
 * Depends on Allegro's system, keyboard, timer and bitmap calls, the display,
 * the cycle clock, the graphics budget, the sound side and the handling of
 * desktop faults (the lost display's where built with X11).
 */
#include <sys/mman.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>

#include "graphics/graphics.h"
#include "input/input.h"
#include "runtime/runtime_private.h"
#include "runtime/session.h"
#include "runtime/x11.h"
#include "sound/sound.h"

extern "C" {

std::atomic<int> __rt_quitvar;
int __rt_running;
int __rt_initresult;
int __rt_allegrostarted;

void __rt_quitfunc(void) { __rt_quitvar.store(-1); }

int rtSim_QuitWanted(void) { return __rt_SessionQuit(__rt_quitvar.load()); }

int rtSim_Running(void) { return __rt_running; }

void rtSim_SetWindowTitle(const char *title) {
  // Allegro's call goes through its system driver, which is missing before
  // the first start-up and when it found no display.
  if (__rt_allegrostarted && title) set_window_title(title);
}

}  // extern "C"

namespace {

// The first start-up fills the graphics budget. A later one keeps it as it
// is: graphics kept across rt_Exit still hold their share, and the rest is
// free again.
bool budgetFilled;

// Why the last start-up failed, for rtSim_InitFailure; null after one
// that succeeded.
const char *failure;

constexpr char kOutOfMemory[] = "out of memory";
constexpr char kNoDisplayVariable[] = "no X display (DISPLAY is not set)";
constexpr char kDisplayUnreachable[] = "the X display named by DISPLAY cannot be reached";
constexpr char kNoKeyboard[] = "the keyboard could not be started";
constexpr char kNoTimer[] = "the 250 Hz timer could not be started";
constexpr char kNoBackBuffers[] = "the back buffers could not be made";
constexpr char kNoMode[] = "no display mode could be opened";
constexpr char kOffline[] = "the library runs offline";
constexpr char kNoSystem[] = "Allegro could not start without a display";

// A failed step's reason: out of memory, when that is what the process is.
bool fail(const char *why) {
  failure = __rt_MemoryShort() ? kOutOfMemory : why;
  return false;
}

// Allegro and Xlib abort when a thread or a reply cannot be had (Xlib
// asserts inside install_keyboard, measured under `ulimit -v`): each step
// that starts a thread or talks to the X server is made only with room for
// it, and is otherwise refused as out of memory.
bool haveRoom() {
  if (!__rt_MemoryShort()) return true;
  failure = kOutOfMemory;
  return false;
}

// An X server whose last client has just left resets, and closes a
// connection that comes meanwhile (ECONNRESET, seen from Xvfb): the server
// is there, so the start-up tries again, every 10 ms for up to 2 s.
constexpr int kResetRetries = 200;
constexpr long kResetRetryNanoseconds = 10'000'000;

bool startAllegro() {
  if (__rt_allegrostarted) return true;
  for (int retries = 0;; ++retries) {
    if (!haveRoom()) return false;
    __rt_HoldEndSignals();
    errno = 0;
    const bool started = allegro_init() == 0;
    // Xlib's failed connection leaves ENOMEM when it was memory that
    // failed it, which is gone again by the time the room is looked at.
    const int why = errno;
    __rt_ReleaseEndSignals();
    if (started) {
      __rt_allegrostarted = -1;
#if RTSIM_X11
      __rt_ReplaceBackgroundThread();
#endif
      return true;
    }
    if (why == ENOMEM) {
      failure = kOutOfMemory;
      return false;
    }
    if (why != ECONNRESET || retries == kResetRetries) break;
    const timespec pause{0, kResetRetryNanoseconds};
    nanosleep(&pause, nullptr);
  }
  const char *display = std::getenv("DISPLAY");
  return fail(display && *display ? kDisplayUnreachable : kNoDisplayVariable);
}

// Starts the desktop's services up to the display; false, with the reason,
// when one cannot start.
bool startServices() {
  // Without a system driver (no X display) every later Allegro call would
  // crash, so give up as when no display mode opens. The library's own
  // handler of a lost display goes in before Allegro opens the display. Its
  // signal handlers go in first of all, and a SIGINT or SIGTERM that comes
  // while allegro_init sets handlers of its own waits until the library's
  // are back.
#if RTSIM_X11
  __rt_HandleLostDisplay();
#endif
  __rt_HandleEndSignals();
  __rt_AskShortSlices();
  if (!startAllegro()) return false;
  // Each is left as it is when an earlier start-up installed it (a second
  // install succeeds at once). Without the keyboard the program could not
  // be told anything, without the timer it would run unpaced: the start-up
  // fails instead.
  if (!haveRoom()) return false;
  if (install_keyboard() != 0) return fail(kNoKeyboard);
  __rt_StartInput();
  if (!haveRoom()) return false;
  if (install_timer() != 0) return fail(kNoTimer);
  enable_hardware_cursor();
  __ay_Init();
  set_display_switch_mode(SWITCH_BACKGROUND);
  if (install_int_ex(__rt_timerfunc, BPS_TO_TIMER(rt::kTimerHz)) != 0) {
    __ay_Exit();
    return fail(kNoTimer);
  }
  __rt_paced = -1;
  return true;
}

int startUp() {
  failure = nullptr;
  const bool headless = __rt_HeadlessWanted();
  if (headless ? !__rt_StartHeadless() : !startServices()) return headless ? fail(kNoSystem) : 0;
  // Everything after this needs both back buffers; rt_Exit releases what
  // was made.
  if (!__rt_BeginRun()) return fail(kNoBackBuffers);
  // Full screen, which the toggle inverts first: the window is tried first,
  // at the first start-up as at every later one.
  __rt_fullscreen = -1;
  if (!headless && !__rt_ToggleFullScreen(0)) return fail(kNoMode);
  // A close request or an end signal during the start-up frames cuts them
  // short: the program is to end, and sees the request at its first look
  // within a frame, not after the rest of the 1.5 s. Without one, all the
  // frames are shown and charged.
  for (int frame = 0; frame < rt::kStartupFrames && !__rt_quitvar.load(); ++frame) rt_Flip();
  return -1;
}

}  // namespace

extern "C" {

// What every start-up, on the desktop or offline, ends with.
int __rt_BeginRun(void) {
  if (!budgetFilled) __rt_freememory = rt::kGraphicsMemoryBytes;
  budgetFilled = true;
  __rt_running = -1;
  return __rt_CreateBackBuffers();
}

void __rt_ForgetQuitRequest(void) { __rt_quitvar.store(0); }

// The room that a thread's stack takes (8 MiB, glibc's default) and a
// margin for what the thread's start maps besides (its guard page, its
// heap arena's first part): every step of the start-up that fails for lack
// of memory needed at most that.
bool __rt_MemoryShort(void) {
  if constexpr (!rt::platform::kMemoryMayRunShort) return false;
  constexpr size_t kRoom = size_t{10} << 20;
  void *room = mmap(nullptr, kRoom, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) return true;
  munmap(room, kRoom);
  return false;
}

const char *rtSim_InitFailure(void) { return failure; }

int rt_Init(void) {
  // Offline, Allegro runs without a desktop: there is nothing to open.
  if (__rt_offline) {
    failure = kOffline;
    return 0;
  }
  if (__rt_running) return __rt_initresult;
  __rt_ForgetQuitRequest();
  if (const char *why = __rt_OpenSession()) {
    failure = why;
    return 0;
  }
  __rt_initresult = startUp();
  if (__rt_initresult) {
    __rt_StartSession();
  } else {
    __rt_EndSession();
  }
  return __rt_initresult;
}

void rt_Exit(void) {
  if (!__rt_running) return;
  __rt_EndCapture();
  __rt_EndSession();
  __ay_Exit();
  for (int i = 1; i >= 0; --i) {
    if (__rt_backbuf[i]) {
      destroy_bitmap(__rt_backbuf[i]);
      __rt_backbuf[i] = nullptr;
    }
  }
  __rt_running = 0;
}
}
