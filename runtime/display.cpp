/*
 * Display: the window and full-screen modes, the colour-byte palette, the
 * two back buffers and the flip that shows one of them, scaled, once a frame.
 *
 * Depends on Allegro's graphics modes, palette and stretch_blit, and on the
 * cycle clock for the flip's charge.
 */
#include "runtime/runtime_private.h"

extern "C" {

BITMAP *__rt_backbuf[2];
int __rt_bufptr;
int __rt_fullscreen;

}

namespace {

// A kind of mode that cannot be opened makes the toggle try the other kind
// once; a third level gives up.
constexpr int kToggleGiveUpDepth = 2;

bool openMode(int fullscreen) {
  if (fullscreen) {
    return set_gfx_mode(GFX_AUTODETECT_FULLSCREEN, rt::kScreenWidth, rt::kScreenHeight, 0, 0) == 0 ||
           set_gfx_mode(GFX_AUTODETECT_FULLSCREEN, rt::kWindowWidth, rt::kWindowHeight, 0, 0) == 0;
  }
  return set_gfx_mode(GFX_AUTODETECT_WINDOWED, rt::kWindowWidth, rt::kWindowHeight, 0, 0) == 0;
}

// One of the palette's red, green or blue in Allegro's 6-bit range.
int level(float value) {
  if (value > 1.0f) return 63;
  if (value < 0.0f) return 0;
  return static_cast<int>(value * 63.0f);
}

void present() {
  // Without a graphics driver there is no screen to draw on, and outside
  // rt_Init ... rt_Exit no back buffer to show.
  BITMAP *buffer = __rt_backbuf[__rt_bufptr];
  const int w = gfx_driver ? gfx_driver->w : 0;
  const int h = gfx_driver ? gfx_driver->h : 0;
  if (buffer && w > 0 && h > 0) {
    stretch_blit(buffer, screen, 0, 0, rt::kScreenWidth, rt::kScreenHeight, 0, 0, w, h);
  }
  __rt_bufptr ^= 1;
}

}  // namespace

extern "C" {

int __rt_ToggleFullScreen(int depth) {
  if (depth >= kToggleGiveUpDepth) return 0;
  __rt_fullscreen = ~__rt_fullscreen;
  if (!openMode(__rt_fullscreen)) return __rt_ToggleFullScreen(depth + 1);
  __rt_SetPalette();
  clear_to_color(screen, rt::kPaletteIndexOfColour0);
  set_close_button_callback(__rt_quitfunc);
  select_mouse_cursor(__rt_fullscreen ? MOUSE_CURSOR_NONE : MOUSE_CURSOR_ARROW);
  return -1;
}

// Studio-range YCbCr (ITU-R BT.601) to RGB for every colour byte: bits 7-4
// luminance, bits 3-2 blue difference, bits 1-0 red difference.
void __rt_SetPalette(void) {
  PALETTE palette;
  for (int c = 255; c >= 0; --c) {
    const float luma = (c & 0xF0) * 219 * (1.0f / 256) + 16;
    const float blueDiff = (((c << 4) & 0xC0) - 128) * 224 * (1.0f / 256) + 128;
    const float redDiff = (((c << 6) & 0xC0) - 128) * 224 * (1.0f / 256) + 128;
    const float y = (luma - 16) * 0.00456621f;
    const float cb = blueDiff - 128;
    const float cr = redDiff - 128;
    RGB &entry = palette[c ^ rt::kPaletteIndexOfColour0];
    entry.r = static_cast<unsigned char>(level(cr * 0.00625893f + y));
    entry.g = static_cast<unsigned char>(level((cb * -0.00153632f + y) + cr * -0.00318811f));
    entry.b = static_cast<unsigned char>(level(cb * 0.00791071f + y));
    entry.filler = 0;
  }
  set_palette(palette);
}

int __rt_CreateBackBuffers(void) {
  for (BITMAP *&buffer : __rt_backbuf) {
    buffer = create_bitmap(rt::kScreenWidth, rt::kScreenHeight);
    if (!buffer) return 0;
    clear_bitmap(buffer);
  }
  __rt_bufptr = 0;
  return -1;
}

void rt_Flip(void) {
  rt_WaitCycles(rt::kCyclesPerFrame - __rt_expendedcycles % rt::kCyclesPerFrame);
  present();
}

}
