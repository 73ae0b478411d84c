/*
 * The key matrix as a program sees it, for the end-to-end tests of taps and
 * pads. Once a frame it reads every row and prints each row whose byte
 * changed ("frame F row R XX", hex); with the argument "kit" it polls the
 * kit's keys instead and prints each key pressed ("frame F pressed NAME"),
 * as a game built on the kit sees them. (A tap shows at the first read of
 * its row only, so one program does not do both.) Prints "ready" after
 * start-up and runs until the window is closed.
 */
#include <stdio.h>
#include <string.h>

#include <rtsim/rtsim.h>
#include <rtsim/rtsim_kit.h>
#include <rtsim/rtsim_main.h>

#define KEY_PRESSED_(name, row, bit) \
  if (rtk_KeyPressed(RT_KEY_##name)) printf("frame %lu pressed %s\n", frame, #name);

int main(int argc, char **argv) {
  const int kit = argc > 1 && strcmp(argv[1], "kit") == 0;
  if (!rt_Init()) {
    fprintf(stderr, "matrix_probe: %s\n", rtSim_InitFailure());
    return 1;
  }
  printf("ready\n");
  fflush(stdout);
  int shown[RT_KEY_ROWS];
  for (int row = 0; row < RT_KEY_ROWS; ++row) shown[row] = 0xFF;
  for (unsigned long frame = 0; !rtSim_QuitWanted(); ++frame) {
    if (kit) {
      rtk_PollKeys();
      RT_KEY_MATRIX(KEY_PRESSED_)
    } else {
      for (int row = 0; row < RT_KEY_ROWS; ++row) {
        const int now = rt_ReadKeyboard(row);
        if (now != shown[row]) printf("frame %lu row %d %02X\n", frame, row, (unsigned)now);
        shown[row] = now;
      }
    }
    fflush(stdout);
    rt_Flip();
  }
  rt_Exit();
  return 0;
}
END_OF_MAIN()
