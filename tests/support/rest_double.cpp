/*
 * Supplies the clock reading and the sleep, either from the system's monotonic clock or from a
 * simulated one. Once simulate has set the simulated time, it moves on only inside
 * __rt_SleepUntil, which steps from tick to tick up to the deadline. Call delayTick after
 * simulate, which clears any delay.
 */
#include "tests/support/rest_double.h"

#include <errno.h>
#include <time.h>

#include "runtime/runtime_private.h"

namespace restdouble {

std::vector<unsigned> sleeps;
std::function<void(unsigned us)> during;

namespace {
constexpr uint64_t kTickUs = rt::kTimerTickMicroseconds;
constexpr uint64_t kStartUs = 1000000;  // the simulated clock's reading at the start
bool simulating;
uint64_t nowUs;
uint64_t nextTickUs;   // on the timer's grid
uint64_t ticked;       // ticks since simulate
uint64_t delayedTick;  // the tick that comes late (counted from 1), and by how much
uint64_t delayUs;
}  // namespace

void simulate(unsigned firstTickUs, unsigned lastTickAgoUs) {
  simulating = true;
  nowUs = kStartUs;
  nextTickUs = nowUs + firstTickUs;
  ticked = delayedTick = delayUs = 0;
  // Without a given age the last tick lies one period before the next: at 4000 us a tick and a
  // first tick 3999 us away, 1 us ago.
  __rt_lasttick.store(lastTickAgoUs ? nowUs - lastTickAgoUs : nextTickUs - kTickUs);
  sleeps.clear();
  during = nullptr;
}

void forward() { simulating = false; }

void delayTick(unsigned n, unsigned us) {
  delayedTick = ticked + n;
  delayUs = us;
}

}  // namespace restdouble

using namespace restdouble;

extern "C" uint64_t __rt_NowMicroseconds(void) {
  if (simulating) return nowUs;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000 + static_cast<uint64_t>(now.tv_nsec) / 1000;
}

extern "C" void __rt_SleepUntil(uint64_t deadline) {
  if (!simulating) {
    const timespec until{static_cast<time_t>(deadline / 1000000), static_cast<long>(deadline % 1000000 * 1000)};
    // The deadline is absolute, so a wait cut short by a signal resumes without growing longer.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {}
    return;
  }
  // A deadline already reached is not recorded as a sleep, and neither ticks nor the hook run.
  if (deadline <= nowUs) return;
  const auto us = static_cast<unsigned>(deadline - nowUs);
  sleeps.push_back(us);
  for (;;) {
    // The delay shifts this one tick and leaves nextTickUs alone: a tick due at 1004000 and 1500
    // late comes at 1005500, the next at 1008000.
    const uint64_t at = nextTickUs + (ticked + 1 == delayedTick ? delayUs : 0);
    if (at > deadline) break;
    // Time moves before the callback runs, so that the callback reads the tick's own moment.
    nowUs = at;
    ++ticked;
    __rt_timerfunc();
    nextTickUs += kTickUs;
  }
  nowUs = deadline;
  if (during) during(us);
}
