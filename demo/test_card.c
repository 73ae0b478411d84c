/*
 * A 16-pixel strip holding the pixel values 0 to 15 is uploaded in three
 * colour modes and drawn as 48 bands, each 320 x 5 pixels: band k shows
 * variant k mod 16 of the strip in the graphic k / 16 (colour mode 1, then
 * 0, then 2).
 *
 * Depends only on the library's public header.
 */
#include "test_card.h"

enum {
  STRIP_WIDTH = 16,
  BANDS = TEST_CARD_GRAPHICS * RT_VARIANTS,
  BAND_HEIGHT = RT_SCREEN_HEIGHT / BANDS, /* 5 */
  KEY = 0
};

static const int32_t kModes[TEST_CARD_GRAPHICS] = {RT_MODE_TINT, RT_MODE_LUMINANCE, RT_MODE_INTERLEAVED};

void test_card_upload(rt_Graphic *graphics[TEST_CARD_GRAPHICS]) {
  uint8_t strip[STRIP_WIDTH];
  for (int i = 0; i < STRIP_WIDTH; ++i) strip[i] = (uint8_t)i;
  for (int g = 0; g < TEST_CARD_GRAPHICS; ++g) {
    graphics[g] = rt_UploadGraphic(kModes[g], strip, RT_FORMAT_BYTE, STRIP_WIDTH, 1, KEY);
  }
}

void test_card_draw(rt_Graphic *const graphics[TEST_CARD_GRAPHICS], int shift) {
  for (int k = BANDS - 1; k >= 0; --k) {
    /* 20.0 across fills the 320 columns, 5.0 down the band's rows. */
    rt_Blit(graphics[k / RT_VARIANTS], (k + shift) % RT_VARIANTS, 0, RT_FIX(k * BAND_HEIGHT),
            RT_FIX(RT_SCREEN_WIDTH / STRIP_WIDTH), RT_FIX(BAND_HEIGHT), 0, 0);
  }
}

void test_card_free(rt_Graphic *graphics[TEST_CARD_GRAPHICS]) {
  for (int g = 0; g < TEST_CARD_GRAPHICS; ++g) rt_FreeGraphic(graphics[g]);
}
