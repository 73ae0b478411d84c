/*
 * A user's C program on the installed rtsim whose own names are ones that
 * Allegro 4 takes: macros and types (clash.h), functions and variables.
 * It compiles only while rtsim's headers bring none of Allegro's names, and
 * runs the library on the desktop for a few frames, then checks that its
 * own names kept their own meaning throughout.
 *
 * Linking is another matter than compiling: Allegro is a shared library,
 * and a global variable or function of the program under the name of one
 * of Allegro's takes the place of Allegro's own for Allegro and rtsim too
 * (the dynamic linker binds every use of the name to the program's). So
 * the variables and rest(), which rtsim's pacing calls, are file-local
 * (static) here, as the README advises; the program's drawing functions,
 * which nothing of Allegro's that rtsim uses calls, are global, and their
 * call counts show that no one else called them.
 */
#include <rtsim/rtsim.h>
#include <rtsim/rtsim_main.h>

#include "clash.h"

static int key[RT_KEY_ROWS];     /* the program's own key state */
static int screen = 7;           /* which screen of the game shows */
static const char *font = "big"; /* its own font's name */
static int mouse_x = -1;
static int rests;
static int rest(int frames) { return rests += frames; }

int calls;
void clear(BITMAP *b) {
  b->w = b->h = 0;
  calls++;
}
int line(int x0, int x1) { return calls++, x1 - x0; }
fixed rect(fixed a, fixed b) {
  calls++;
  fixed sum = {a.whole + b.whole, a.eighths + b.eighths};
  return sum;
}
void textout(const char *text) {
  calls++;
  (void)text;
}
int vsync(void) { return ++calls; }

int main(void) {
  if (!rt_Init()) {
    fputs("clash: no display mode could be opened\n", stderr);
    rt_Exit();
    return 1;
  }
  static const uint8_t pixels[4] = {1, 2, 3, 4};
  rt_Graphic *graphic = rt_UploadGraphic(RT_MODE_TINT, pixels, RT_FORMAT_BYTE, 4, 1, 0);
  for (int frame = 0; frame < 10; ++frame) {
    rt_Blit(graphic, frame, RT_FIX(frame), 0, RT_FIX(2), RT_FIX(2), 0, 0);
    for (int row = 0; row < RT_KEY_ROWS; ++row) key[row] = rt_ReadKeyboard(row);
    ay_Write(AY_SELECT_PORT, AY_VOLUME_A);
    ay_Write(AY_DATA_PORT, frame);
    rt_Flip();
  }
  ay_Write(AY_SELECT_PORT, AY_VOLUME_A);
  const int volume = ay_Read();
  rt_FreeGraphic(graphic);
  rt_Exit();

  BITMAP bitmap = {320, 240};
  clear(&bitmap);
  fixed corner = rect((fixed){1, 2}, (fixed){3, 4});
  textout(font);
  int wrong = own_macros_wrong();
  if (!graphic || volume != 9) wrong++, fputs("clash: the library did not work\n", stderr);
  if (key[8] != 0xFF) wrong++, fputs("clash: a key read as down\n", stderr);
  if (screen != 7 || mouse_x != -1 || font[0] != 'b' || rest(2) != 2)
    wrong++, fputs("clash: own variable changed\n", stderr);
  if (bitmap.w != 0 || corner.whole != 4 || line(2, 5) != 3 || vsync() != 5) {
    wrong++, fprintf(stderr, "clash: own functions called %d times, not 5\n", calls);
  }
  if (wrong) return 1;
  puts("clash: ok");
  return 0;
}
END_OF_MAIN()
