/*
 * A program on the library, written in C, that the end-to-end tests drive:
 * it reports on standard output what it sees (start-up result, the screen,
 * the pace of 250 frames, every change of display mode) and runs until the
 * window is closed. It looks at Allegro's screen itself, as no program of
 * the library's users can.
 */
#include <stdio.h>
#include <sys/time.h>

#include <allegro.h>
#include <rtsim/rtsim.h>
#include <rtsim/rtsim_main.h>

extern int __rt_fullscreen;

static double now(void) {
  struct timeval tv;
  gettimeofday(&tv, NULL);
  return tv.tv_sec + tv.tv_usec / 1e6;
}

static void report_mode(void) {
  printf("mode %s %dx%d depth %d\n", __rt_fullscreen ? "fullscreen" : "window", gfx_driver ? gfx_driver->w : 0,
         gfx_driver ? gfx_driver->h : 0, screen ? bitmap_color_depth(screen) : 0);
  fflush(stdout);
}

int main(void) {
  int result = rt_Init();
  printf("init %d\n", result);
  if (!result) {
    rt_Exit();
    return 1;
  }
  rtSim_SetWindowTitle("rtsim spine probe");
  report_mode();
  double start = now();
  for (int frame = 0; frame < 250; ++frame) rt_Flip();
  printf("250 frames %.4f s\n", now() - start);
  fflush(stdout);
  int shown = __rt_fullscreen;
  while (!rtSim_QuitWanted()) {
    rt_Flip();
    if (__rt_fullscreen != shown) {
      shown = __rt_fullscreen;
      report_mode();
    }
  }
  printf("quit\n");
  rt_Exit();
  return 0;
}
END_OF_MAIN()
