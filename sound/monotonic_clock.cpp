/*
 * The real time of the audio output's latency control: the system's
 * monotonic clock in microseconds. A file of its own, so that a test
 * binary can put a simulated clock in its place.
 *
 * Depends on POSIX's clock_gettime (the C library's, not the C++ run-time
 * library's steady clock, which a C program linking the static library
 * would lack).
 */
#include <time.h>

#include "sound/output_private.h"

extern "C" uint64_t __ay_MonotonicMicroseconds(void) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}
