/*
 * The latency probe on the library, for the latency benchmark and the
 * settling test: while Space is down,
 * channel A sounds a tone and the picture is white; while it is up, the
 * chip is silent and the picture black. Each frame reads the key, writes
 * the chip and draws, then flips, as a game does. Prints "ready" after
 * start-up and runs until the window is closed.
 * With "buffer", prints the stream's buffer length at every change, with
 * the CLOCK_MONOTONIC time, for the settling test.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <rtsim/rtsim.h>
#include <rtsim/rtsim_main.h>

extern uint32_t __ay_CurrentBufferSize;

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

static void write_register(int reg, int value) {
  ay_Write(AY_SELECT_PORT, reg);
  ay_Write(AY_DATA_PORT, value);
}

int main(int argc, char **argv) {
  const int report_buffer = argc > 1 && strcmp(argv[1], "buffer") == 0;
  if (!rt_Init()) {
    fputs("key_probe: no display mode could be opened\n", stderr);
    rt_Exit();
    return 1;
  }
  /* One grey pixel (mode 1: the variant is the luminance), drawn over the
   * whole screen in variant 15 (white) or 0 (black). */
  const uint8_t grey = 10;
  rt_Graphic *pixel = rt_UploadGraphic(RT_MODE_TINT, &grey, RT_FORMAT_BYTE, 1, 1, 0);
  write_register(AY_TONE_A_LOW, AY_TONE_PERIOD(1000) & 0xFF);
  write_register(AY_TONE_A_HIGH, AY_TONE_PERIOD(1000) >> 8);
  write_register(AY_VOLUME_A, 0);
  write_register(AY_MIXER, AY_MIXER_ALL_OFF & ~AY_MIXER_TONE_OFF(0));
  printf("ready\n");
  fflush(stdout);
  uint32_t shown_size = 0;
  while (!rtSim_QuitWanted()) {
    const int down = RT_KEY_DOWN(RT_KEY_SPACE);
    write_register(AY_VOLUME_A, down ? AY_VOLUME_MAX : 0);
    rt_Blit(pixel, down ? 15 : 0, 0, 0, RT_FIX(RT_SCREEN_WIDTH), RT_FIX(RT_SCREEN_HEIGHT), 0, 0);
    rt_Flip();
    if (report_buffer && __ay_CurrentBufferSize != shown_size) {
      shown_size = __ay_CurrentBufferSize;
      printf("buffer %.6f %u\n", now(), (unsigned)shown_size);
      fflush(stdout);
    }
  }
  rt_FreeGraphic(pixel);
  rt_Exit();
  return 0;
}
END_OF_MAIN()
