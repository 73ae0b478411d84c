/*
 * A program on the library that the end-to-end tests drive: it starts the
 * library and then runs until it is asked to end, and reports when it saw
 * the request (CLOCK_MONOTONIC, the clock of the test's own time.monotonic)
 * and how many of the start-up frames had been shown by then. It reads the
 * cycle clock itself, as no program of the library's users can.
 */
#include <stdio.h>
#include <time.h>

#include <rtsim/rtsim.h>
#include <rtsim/rtsim_main.h>

extern unsigned int __rt_TotalCycles;

enum { CYCLES_PER_FRAME = 425448 };

int main(void) {
  if (!rt_Init()) {
    rt_Exit();
    return 1;
  }
  const unsigned startup_frames = __rt_TotalCycles / CYCLES_PER_FRAME;
  while (!rtSim_QuitWanted()) rt_Flip();
  struct timespec seen;
  clock_gettime(CLOCK_MONOTONIC, &seen);
  printf("quit seen at %.6f after %u start-up frames\n", seen.tv_sec + seen.tv_nsec / 1e9, startup_frames);
  fflush(stdout);
  rt_Exit();
  return 0;
}
END_OF_MAIN()
