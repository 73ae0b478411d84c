/*
 * rtsim-demo: a colour test card of all 256 colour bytes, redrawn every
 * frame until the window is closed. It takes no arguments: --help (or -h)
 * prints its usage, anything else is refused with the reason.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <rtsim/rtsim.h>
#include <rtsim/rtsim_main.h>

#include "demo.h"

static const char kUsage[] =
    "usage: rtsim-demo\n"
    "Shows the colour test card of the rtsim library, all 256 colour bytes in\n"
    "48 bands, in a 640 x 480 window until the window is closed. Alt+Enter\n"
    "switches between the window and full screen. It takes no arguments and\n"
    "needs an X display (DISPLAY).\n";

int main(int argc, char **argv) {
  if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    /* A usage that could not be written is no success. */
    if (fputs(kUsage, stdout) == EOF || fflush(stdout) != 0) {
      fprintf(stderr, "rtsim-demo: cannot write the usage: %s\n", strerror(errno));
      return 1;
    }
    return 0;
  }
  if (argc > 1) {
    fputs("rtsim-demo: takes no arguments (rtsim-demo --help tells more)\n", stderr);
    return 1;
  }
  return demo_run();
}
END_OF_MAIN()
