/*
 * A program on the library that writes the chip's volume register at a
 * steady rate, paced to real time, for the test that every write is heard:
 * after start-up, with tone and noise off so that channel A sounds its
 * volume as a level, it writes volume 15 and 0 by turns, one write every
 * TICKS sound ticks (6 cycles each), for SECONDS of emulated time (an even
 * count, so that the last write is 0); then plays a few silent frames,
 * and ends. Prints "writes N" before the first
 * and "done" after the last.
 * usage: paced_writes_probe TICKS SECONDS
 */
#include <stdio.h>
#include <stdlib.h>

#include <rtsim/rtsim.h>
#include <rtsim/rtsim_main.h>

enum { CYCLES_PER_TICK = 6, WRITE_CYCLES = 6, TAIL_FRAMES = 10 };

int main(int argc, char **argv) {
  if (argc != 3) {
    fputs("usage: paced_writes_probe TICKS SECONDS\n", stderr);
    return 2;
  }
  const long ticks = atol(argv[1]);
  const long writes =
      2 * (long)(atof(argv[2]) * RT_CYCLES_PER_FRAME * RT_FRAMES_PER_SECOND / CYCLES_PER_TICK / ticks / 2);
  if (ticks < 1 || writes < 1 || !rt_Init()) {
    fputs("paced_writes_probe: bad arguments, or no display\n", stderr);
    rt_Exit();
    return 1;
  }
  ay_Write(AY_SELECT_PORT, AY_MIXER);
  ay_Write(AY_DATA_PORT, AY_MIXER_ALL_OFF);
  ay_Write(AY_SELECT_PORT, AY_VOLUME_A);
  ay_Write(AY_DATA_PORT, 0);
  rt_WaitEvent(RT_EVENT_FRAME);
  printf("writes %ld\n", writes);
  fflush(stdout);
  /* Every write falls on a tick (the clock stands on one), so each charges
   * its 6 cycles alone, and the wait after it makes up the period. */
  for (long k = 0; k < writes; ++k) {
    ay_Write(AY_DATA_PORT, k % 2 ? 0 : AY_VOLUME_MAX);
    rt_WaitCycles((int)(ticks * CYCLES_PER_TICK - WRITE_CYCLES));
  }
  for (int f = 0; f < TAIL_FRAMES; ++f) rt_Flip();
  puts("done");
  rt_Exit();
  return 0;
}
END_OF_MAIN()
