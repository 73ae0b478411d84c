/*
 * The pacing benchmark's probe: draws exactly what rtsim-demo draws, for the
 * given number of seconds, and prints the time of every rt_Flip's return.
 * With "moving" it draws the test card with its colours shifted by one
 * variant a frame, so that every pixel of the picture changes every frame.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <rtsim/rtsim.h>
#include <rtsim/rtsim_main.h>

#include "test_card.h"

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char **argv) {
  const double seconds = argc > 1 ? atof(argv[1]) : 20.0;
  const int moving = argc > 2 && strcmp(argv[2], "moving") == 0;
  if (!rt_Init()) {
    fputs("pacing_probe: no display mode could be opened\n", stderr);
    rt_Exit();
    return 1;
  }
  rt_Graphic *graphics[TEST_CARD_GRAPHICS];
  test_card_upload(graphics);
  puts("started");
  const double start = now();
  int frame = 0;
  for (double t = start; t - start < seconds && !rtSim_QuitWanted(); ++frame) {
    test_card_draw(graphics, moving ? frame : 0);
    rt_Flip();
    t = now();
    printf("flip %.6f\n", t);
  }
  puts("done");
  test_card_free(graphics);
  rt_Exit();
  return 0;
}
END_OF_MAIN()
