/*
 * keys: the machine's key matrix on screen, as rt_ReadKeyboard reads it:
 * every key a labelled cell, lit while the key is down, and under them the
 * eleven row bytes in hex (a pressed key's bit reads 0). Rows 0 to 9 pair
 * up as the keyboard's rows do, the even row its left half and the odd row
 * its right half, so each cell sits about where its key does; row 10, the
 * arrows, comes last. Esc is a key of the matrix like the others: held for
 * a second it ends the program, as the window's close button does. A
 * gamepad lights the keys it presses (its d-pad and left stick the arrows,
 * A Space, B Left Ctrl, X Z, Y X, start Enter), and so do the touch
 * controls of the program's page in the browser: the program reads them
 * all as keys.
 */
#include <stdio.h>
#include <string.h>

#include <rtsim/rtsim_kit.h>
#include <rtsim/rtsim_main.h>

enum { BITS = 8, FIRST_BIT = 1 }; /* bit 0 of every row is unused */
enum { LEFT = 10, PITCH = 20, CELL_W = 18, CELL_H = 16, HALF_GAP = 20 };
enum { TOP = 22, LINE_PITCH = 28, LINES = RT_KEY_ROWS / 2 + 1 };
enum { BYTES_X = 10, BYTES_Y = 196, HOLD_X = 10, HOLD_Y = 216, HOLD_W = 300, HOLD_H = 6, PADS_Y = 228 };
enum { END_FRAMES = RT_FRAMES_PER_SECOND }; /* Esc held this long ends it */

/* The colours: in RT_MODE_TINT a graphic's pixel value is the tint and the
 * variant the brightness, so one pixel draws every brightness of it. */
enum { GREY = 10, GREEN = 0 }; /* tints: neutral, and both chroma fields 0 */
enum { UNLIT_BRIGHTNESS = 3, LIT_BRIGHTNESS = 13, BAR_BRIGHTNESS = 9, WHITE = 15, BLACK = 0 };

/* Each row's keys by bit, as the matrix places them; NULL where no key is. */
static const char *const kLabels[RT_KEY_ROWS][BITS] = {
    {NULL, "ES", "1", "2", "3", "4", "5", "6"},       {NULL, "BS", "=", "-", "0", "9", "8", "7"},
    {NULL, "TB", "Q", "W", "E", "R", "T", "Y"},       {NULL, "EN", ")", "(", "P", "O", "I", "U"},
    {NULL, NULL, "A", "S", "D", "F", "G", "H"},       {NULL, NULL, "TI", "'", ":", "L", "K", "J"},
    {NULL, "SH", "BL", "Z", "X", "C", "V", "B"},      {NULL, NULL, "SH", "/", ".", ",", "M", "N"},
    {NULL, NULL, NULL, NULL, NULL, "CT", "AL", "SP"}, {NULL, NULL, NULL, NULL, NULL, NULL, "CT", "AG"},
    {NULL, NULL, NULL, NULL, "LT", "DN", "UP", "RT"},
};

static rt_Graphic *grey, *green;

static void rectangle(rt_Graphic *tint, int brightness, int x, int y, int w, int h) {
  rt_Blit(tint, brightness, RT_FIX(x), RT_FIX(y), RT_FIX(w), RT_FIX(h), 0, 0);
}

/* Where a key's cell is: an even row's bits run from its outer end (bit 1,
 * at the left) to the middle (bit 7); an odd row's from the middle (bit 7)
 * out to the right. */
static int cell_x(int row, int bit) {
  if (row % 2 == 0) return LEFT + (bit - FIRST_BIT) * PITCH;
  return LEFT + (BITS - FIRST_BIT) * PITCH + HALF_GAP + (BITS - 1 - bit) * PITCH;
}

static int cell_y(int row) { return TOP + row / 2 * LINE_PITCH; }

static void draw_row(int row, int byte) {
  for (int bit = FIRST_BIT; bit < BITS; bit++) {
    const char *label = kLabels[row][bit];
    if (!label) continue;
    const int down = !(byte & 1 << bit), x = cell_x(row, bit), y = cell_y(row);
    if (down) {
      rectangle(green, LIT_BRIGHTNESS, x, y, CELL_W, CELL_H);
    } else {
      rectangle(grey, UNLIT_BRIGHTNESS, x, y, CELL_W, CELL_H);
    }
    const int width = (int)strlen(label) * RTK_CHAR_ADVANCE - 1;
    const int ink = down ? BLACK : WHITE;
    rtk_DrawText(label, x + (CELL_W - width) / 2, y + (CELL_H - RTK_GLYPH_HEIGHT) / 2, 1, RT_TINTED(ink, RT_TINT_GREY));
  }
}

static int draw(int esc_frames) {
  char bytes[RT_KEY_ROWS * 3 + 1];
  int esc = 0;
  rectangle(grey, 0, 0, 0, RT_SCREEN_WIDTH, RT_SCREEN_HEIGHT);
  rtk_DrawText("KEY MATRIX", LEFT, 6, 1, RT_TINTED(WHITE, RT_TINT_GREY));
  for (int row = 0; row < RT_KEY_ROWS; row++) {
    const int byte = rt_ReadKeyboard(row);
    if (row == RT_KEY_ROW(RT_KEY_ESC)) esc = !(byte & RT_KEY_MASK(RT_KEY_ESC));
    draw_row(row, byte);
    snprintf(bytes + 3 * row, sizeof bytes - 3 * (size_t)row, "%02X ", byte);
  }
  rtk_DrawText(bytes, BYTES_X, BYTES_Y, 1, RT_TINTED(WHITE, RT_TINT_GREY));
  rtk_DrawText("HOLD ESC TO END", HOLD_X, HOLD_Y - 10, 1, RT_TINTED(UNLIT_BRIGHTNESS + 2, RT_TINT_GREY));
  rectangle(grey, UNLIT_BRIGHTNESS, HOLD_X, HOLD_Y, HOLD_W, HOLD_H);
  if (esc_frames > 0) rectangle(green, BAR_BRIGHTNESS, HOLD_X, HOLD_Y, HOLD_W * esc_frames / END_FRAMES, HOLD_H);
  rtk_DrawText("A PAD AND TOUCH CONTROLS PRESS KEYS TOO", HOLD_X, PADS_Y, 1,
               RT_TINTED(UNLIT_BRIGHTNESS + 2, RT_TINT_GREY));
  return esc;
}

static rt_Graphic *pixel(uint8_t tint) { return rt_UploadGraphic(RT_MODE_TINT, &tint, RT_FORMAT_BYTE, 1, 1, 0); }

int main(void) {
  if (!rt_Init()) {
    fprintf(stderr, "keys: %s\n", rtSim_InitFailure());
    rt_Exit();
    return 1;
  }
  grey = pixel(GREY);
  green = pixel(GREEN);
  int status = 0;
  if (!grey || !green) {
    fputs("keys: out of graphics memory\n", stderr);
    status = 1;
  } else {
    rtSim_SetWindowTitle("rtsim keys");
    int esc_frames = 0;
    while (!rtSim_QuitWanted() && esc_frames < END_FRAMES) {
      esc_frames = draw(esc_frames) ? esc_frames + 1 : 0;
      rt_Flip();
    }
  }
  rtk_Close();
  rt_FreeGraphic(green);
  rt_FreeGraphic(grey);
  rt_Exit();
  return status;
}
END_OF_MAIN()
