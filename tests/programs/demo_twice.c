/*
 * A program that runs rtsim-demo twice in one process, as a program that
 * restarts its machine does: each run starts the library, shows the test
 * card until the window is closed and shuts the library down. It reports
 * the end of each run on standard output.
 */
#include <stdio.h>

#include <rtsim/rtsim.h>
#include <rtsim/rtsim_main.h>

#include "demo.h"

int main(void) {
  for (int run = 1; run <= 2; ++run) {
    const int status = demo_run();
    printf("run %d ended %d\n", run, status);
    fflush(stdout);
    if (status != 0) return status;
  }
  return 0;
}
END_OF_MAIN()
