/*
 * colours: the 256 colour bytes as the palette shows them, 16 x 16
 * swatches each labelled with its byte in hex. Row n holds the bytes 0xn0
 * to 0xnF: the high nibble is the luminance, the low nibble the tint (blue
 * difference in bits 3-2, red difference in bits 1-0, 2 neutral). Esc or
 * the window's close button ends it.
 *
 * One 16-pixel strip uploaded in colour mode RT_MODE_TINT, where colour
 * byte = 16 x variant + pixel value, draws a whole row: variant n, each
 * pixel stretched to a swatch.
 */
#include <stdio.h>

#include <rtsim/rtsim_kit.h>
#include <rtsim/rtsim_main.h>

enum {
  SWATCH_WIDTH = RT_SCREEN_WIDTH / 16,   /* 20 */
  SWATCH_HEIGHT = RT_SCREEN_HEIGHT / 16, /* 15 */
  LABEL_X = (SWATCH_WIDTH - 2 * RTK_CHAR_ADVANCE + 1) / 2,
  LABEL_Y = (SWATCH_HEIGHT - RTK_GLYPH_HEIGHT) / 2,
  DARK_TEXT_FROM = 8 /* luminance from which a label is black, not white */
};

static void draw_table(rt_Graphic *strip) {
  for (int luminance = 0; luminance < 16; luminance++) {
    const int top = luminance * SWATCH_HEIGHT;
    rt_Blit(strip, luminance, 0, RT_FIX(top), RT_FIX(SWATCH_WIDTH), RT_FIX(SWATCH_HEIGHT), 0, 0);
    for (int tint = 0; tint < 16; tint++) {
      char label[3];
      snprintf(label, sizeof label, "%02X", luminance << 4 | tint);
      const int ink = luminance >= DARK_TEXT_FROM ? 0 : 15;
      rtk_DrawText(label, tint * SWATCH_WIDTH + LABEL_X, top + LABEL_Y, 1, RT_TINTED(ink, RT_TINT_GREY));
    }
  }
}

int main(void) {
  if (!rt_Init()) {
    fprintf(stderr, "colours: %s\n", rtSim_InitFailure());
    rt_Exit();
    return 1;
  }
  uint8_t tints[16];
  for (int p = 0; p < 16; p++) tints[p] = (uint8_t)p;
  rt_Graphic *strip = rt_UploadGraphic(RT_MODE_TINT, tints, RT_FORMAT_BYTE, 16, 1, 0);
  int status = 0;
  if (!strip) {
    fputs("colours: out of graphics memory\n", stderr);
    status = 1;
  } else {
    rtSim_SetWindowTitle("rtsim colours");
    while (!rtSim_QuitWanted() && !RT_KEY_DOWN(RT_KEY_ESC)) {
      draw_table(strip);
      rt_Flip();
    }
  }
  rtk_Close();
  rt_FreeGraphic(strip);
  rt_Exit();
  return status;
}
END_OF_MAIN()
