/*
 * Cycle clock and frame pacing. Every library call charges emulated cycles
 * here; the charge is handed to the sound side in whole sound ticks, and each
 * whole frame of cycles waits for five ticks of the 250 Hz timer. The frame
 * boundary is also where Alt+Enter switches the display.
 *
 * Offline the frames pass without any wait.
 *
 * Depends on Allegro's timer, the wait's clock and sleep (runtime/sleep.cpp),
 * the keyboard's display-switch keys, the pads' poll, the display switch and the sound
 * side's update, pause, unpause, service while waiting and the time to its
 * next buffer.
 */
#include <algorithm>

#include "input/input.h"
#include "runtime/runtime_private.h"
#include "runtime/session.h"
#include "sound/sound.h"

namespace {
constexpr uint64_t kLateTickShare = 8;
}

extern "C" {

uint32_t __rt_TotalCycles;
int32_t __rt_expendedcycles;
uint32_t __rt_AYOffset;
std::atomic<int> __rt_timervar;
std::atomic<uint64_t> __rt_lasttick;
int __rt_altenterheld;
int __rt_paced;

// The tick's moment is kept on the timer's own grid of ticks: a tick that
// comes late by less than a period (its thread woke late on a busy
// machine) moves the grid an eighth of the way, so that one late tick does
// not make the next frame's wait late too, while the grid still follows
// the timer's true period; an early tick, or one more than a period late
// (the timer stood still), sets it anew.
//
// The tick also polls the pads, five times a frame, so that a press
// shorter than a frame is seen (input/pads.cpp): after the tick's count
// and moment, which the frame's wait looks at.
void __rt_timerfunc(void) {
  __rt_timervar.fetch_add(1);
  const uint64_t now = __rt_NowMicroseconds();
  const uint64_t expected = __rt_lasttick.load() + rt::kTimerTickMicroseconds;
  const bool onTheGrid = now >= expected && now - expected < rt::kTimerTickMicroseconds;
  __rt_lasttick.store(onTheGrid ? expected + (now - expected) / kLateTickShare : now);
  rt::tickPads();
}
}

namespace {

// Alt+Enter switches once per press: only a boundary at which both keys are
// down and were not both down at the previous boundary's check switches, so
// holding the keys does not flip the display every frame. A request without
// keys (the page's button) switches at every boundary it is taken by, even
// the one right after a switch.
void checkDisplaySwitch() {
  const int both = __rt_AltEnterDown();
  const bool asked = __rt_DisplaySwitchAsked();
  if (__rt_SessionSwitch((both && !__rt_altenterheld) || asked)) __rt_SwitchDisplay();
  __rt_altenterheld = both;
}

// A late program is not waited for and the ticks it missed are dropped; an
// early one sleeps to the moment something is due, in one sleep each time:
// the frame's last tick (the ticks still to come after the last one's
// time), or the stream's next buffer, which the sound side serves before
// each sleep (a frame's wait is longer than the device's few milliseconds
// of sound: two buffers of 512 samples last 23 ms). Then the tick count is
// looked at as it is now. A tick that is not in by its moment (the timer's
// thread ran late) is waited for in short steps.
uint64_t lastTickOfFrame(int ticks) {
  uint64_t last;
  // The count and the time read as of one tick: the timer stores its time
  // after its increment, so the time read is never of a later tick.
  for (int again = ticks;; ticks = again) {
    last = __rt_lasttick.load();
    again = __rt_timervar.load();
    if (again == ticks) break;
  }
  return last + static_cast<uint64_t>(rt::kTimerTicksPerFrame - ticks) * rt::kTimerTickMicroseconds;
}

void sleepUntilDue(int ticks) {
  const uint64_t now = __rt_NowMicroseconds();
  uint64_t deadline = lastTickOfFrame(ticks);
  if (deadline <= now) deadline = now + rt::kLateTickStepMicroseconds;
  const uint64_t buffer = __ay_MicrosecondsToNextBuffer();
  // A buffer due now and not handed out comes with the mixer's next pass,
  // looked for a millisecond later.
  if (buffer != ay::kNoBufferDue) deadline = std::min(deadline, now + std::max(buffer, rt::kMicrosecondsPerMs));
  __rt_SleepUntil(deadline);
}

void waitForFrames() {
  while (__rt_expendedcycles >= rt::kCyclesPerFrame) {
    const int ticks = __rt_timervar.load();
    __rt_expendedcycles -= rt::kCyclesPerFrame;
    if (ticks >= rt::kTimerTicksPerFrame) {
      __rt_timervar.store(0);
      continue;
    }
    for (int t = ticks; t < rt::kTimerTicksPerFrame; t = __rt_timervar.load()) {
      __ay_Idle();
      sleepUntilDue(t);
    }
    __rt_timervar.fetch_sub(rt::kTimerTicksPerFrame);
  }
}

// Without the timer (before the first start-up, and offline) nothing
// waits: each frame is counted and the program runs on.
void countFrames() {
  while (__rt_expendedcycles >= rt::kCyclesPerFrame) __rt_expendedcycles -= rt::kCyclesPerFrame;
}

// Kept out of line so that the usual charge stays a handful of instructions.
[[gnu::noinline, gnu::cold]] void frameBoundary(uint32_t ticks) {
  __ay_FrameUpdate(ticks);
  // Only a running library on the desktop has a display to switch, a
  // picture to capture and an overlay to show.
  if (__rt_running && !__rt_offline) {
    checkDisplaySwitch();
    __rt_CaptureAtFrameBoundary(__rt_expendedcycles / rt::kCyclesPerFrame);
    __rt_CheckOverlayKey();
  }
  if (__rt_paced) {
    waitForFrames();
  } else {
    countFrames();
  }
}

}  // namespace

extern "C" {

void rt_WaitCycles(int cycles) {
  __rt_TotalCycles += static_cast<uint32_t>(cycles);
  // Added as unsigned so that an absurd charge wraps instead of overflowing.
  __rt_expendedcycles =
      static_cast<int32_t>(static_cast<uint32_t>(__rt_expendedcycles) + static_cast<uint32_t>(cycles));
  const uint32_t pending = static_cast<uint32_t>(cycles) + __rt_AYOffset;
  const uint32_t ticks = pending / rt::kCyclesPerSoundTick;
  // The sound side never reads the carried cycles, so they may be stored
  // before it runs; the usual path then ends in a tail call.
  __rt_AYOffset = pending - ticks * rt::kCyclesPerSoundTick;
  if (__rt_expendedcycles < rt::kCyclesPerFrame) {
    __ay_Update(ticks);
    return;
  }
  frameBoundary(ticks);
}

void __rt_ResetClock(void) {
  __rt_TotalCycles = 0;
  __rt_expendedcycles = 0;
  __rt_AYOffset = 0;
}

bool __rt_ChargeIsQuiet(int64_t cycles) {
  if (cycles >= rt::kCyclesPerFrame - __rt_expendedcycles) return false;
  return !__ay_LooksWithin(static_cast<uint32_t>((cycles + __rt_AYOffset) / rt::kCyclesPerSoundTick));
}

// A quiet batch leaves every count as its parts one by one would, and
// nothing between the parts could have seen them: one charge does. Any
// other batch goes a part at a time, so that what a boundary or a look
// does falls between the right pieces of the caller's work.
int32_t __rt_WaitCyclesEach(int32_t parts, int32_t cycles) {
  const int64_t all = int64_t{parts} * cycles;
  if (parts > 1 && __rt_ChargeIsQuiet(all)) {
    rt_WaitCycles(static_cast<int>(all));
    return parts;
  }
  rt_WaitCycles(cycles);
  return 1;
}

void rt_WaitEvent(int kind) {
  if (kind == RT_EVENT_LINE) {
    rt_WaitCycles(rt::kCyclesPerLine - __rt_expendedcycles % rt::kCyclesPerLine);
  } else if (kind == RT_EVENT_FRAME) {
    rt_WaitCycles(rt::kCyclesPerFrame - __rt_expendedcycles % rt::kCyclesPerFrame);
  }
}
}
