/*
 * The frame wait's own clock: the monotonic time in microseconds and one
 * sleep to a moment of it. A file of its own, so that a test binary can put
 * a simulated timer in its place.
 *
 * On the desktop the sleep is one clock_nanosleep to an absolute deadline
 * of the monotonic clock, which a signal's interruption resumes to the same
 * deadline. In the browser the one way to wait is Allegro's rest (the web
 * layer's, which yields to the page until the time has passed): one rest
 * of the milliseconds left, rounded up.
 *
 * Depends on POSIX's clock_gettime and clock_nanosleep (the C library's,
 * not the C++ run-time library's), and in the browser on Allegro's rest.
 */
#include <errno.h>
#include <time.h>

#include "runtime/runtime_private.h"

namespace {
constexpr uint64_t kMicrosecondsPerSecond = 1000000;
constexpr uint64_t kNanosecondsPerMicrosecond = 1000;
}  // namespace

extern "C" {

uint64_t __rt_NowMicroseconds(void) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * kMicrosecondsPerSecond +
         static_cast<uint64_t>(now.tv_nsec) / kNanosecondsPerMicrosecond;
}

void __rt_SleepUntil(uint64_t deadline) {
  if constexpr (rt::platform::kWaitsThroughRest) {
    const uint64_t now = __rt_NowMicroseconds();
    if (deadline > now)
      rest(static_cast<unsigned>((deadline - now + rt::kMicrosecondsPerMs - 1) / rt::kMicrosecondsPerMs));
    return;
  }
  timespec until;
  until.tv_sec = static_cast<time_t>(deadline / kMicrosecondsPerSecond);
  until.tv_nsec = static_cast<long>(deadline % kMicrosecondsPerSecond * kNanosecondsPerMicrosecond);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {}
}
}
