/*
 * The replay probe, for the record and replay tests: a block on black that
 * the arrow keys move and Space tints, with a tone while a key moves it. Each
 * frame reads the keys, writes the chip, draws and flips, as a game does.
 * Prints "ready" after start-up, and at its end "frames F moved M", M the
 * frames in which the block moved. It runs until the window is closed.
 *
 * usage: replay_probe [--change-at N]
 *   --change-at N  from picture N on, draws the block a pixel lower: the
 *                  same program with one drawing changed
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <rtsim/rtsim.h>
#include <rtsim/rtsim_main.h>

enum { SIDE = 16, STEP = 2 };

static void write_register(int reg, int value) {
  ay_Write(AY_SELECT_PORT, reg);
  ay_Write(AY_DATA_PORT, value);
}

int main(int argc, char **argv) {
  long change_at = -1;
  if (argc == 3 && !strcmp(argv[1], "--change-at")) {
    change_at = strtol(argv[2], NULL, 10);
  } else if (argc != 1) {
    fputs("usage: replay_probe [--change-at N]\n", stderr);
    return 2;
  }
  if (!rt_Init()) {
    fprintf(stderr, "replay_probe: %s\n", rtSim_InitFailure());
    rt_Exit();
    return 1;
  }
  uint8_t block[SIDE * SIDE];
  memset(block, 12, sizeof block);
  const uint8_t black = 0;
  rt_Graphic *graphic = rt_UploadGraphic(RT_MODE_LUMINANCE, block, RT_FORMAT_BYTE, SIDE, SIDE, 0);
  rt_Graphic *ground = rt_UploadGraphic(RT_MODE_LUMINANCE, &black, RT_FORMAT_BYTE, 1, 1, 0);
  write_register(AY_MIXER, AY_MIXER_ALL_OFF & ~AY_MIXER_TONE_OFF(0));
  printf("ready\n");
  fflush(stdout);
  long frames = 0, moved = 0;
  int x = (RT_SCREEN_WIDTH - SIDE) / 2, y = (RT_SCREEN_HEIGHT - SIDE) / 2, tint = 0;
  while (!rtSim_QuitWanted()) {
    const int dx = STEP * (RT_KEY_DOWN(RT_KEY_RIGHT) - RT_KEY_DOWN(RT_KEY_LEFT));
    const int dy = STEP * (RT_KEY_DOWN(RT_KEY_DOWN) - RT_KEY_DOWN(RT_KEY_UP));
    if (RT_KEY_DOWN(RT_KEY_SPACE)) tint = (tint + 1) & 15;
    x = (x + dx + RT_SCREEN_WIDTH) % RT_SCREEN_WIDTH;
    y = (y + dy + RT_SCREEN_HEIGHT) % RT_SCREEN_HEIGHT;
    moved += dx || dy;
    write_register(AY_TONE_A_LOW, 100 + x);
    write_register(AY_VOLUME_A, dx || dy ? 12 : 0);
    rt_Blit(ground, RT_TINT_GREY, 0, 0, RT_FIX(RT_SCREEN_WIDTH), RT_FIX(RT_SCREEN_HEIGHT), 0, 0);
    const int lower = change_at >= 0 && frames >= change_at;
    rt_Blit(graphic, tint, RT_FIX(x), RT_FIX(y + lower), RT_FIX(1), RT_FIX(1), 0, 0);
    rt_Flip();
    frames++;
  }
  printf("frames %ld moved %ld\n", frames, moved);
  rt_FreeGraphic(graphic);
  rt_FreeGraphic(ground);
  rt_Exit();
  return 0;
}
END_OF_MAIN()
