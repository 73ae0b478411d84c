/*
 * Display: the window and full-screen modes, the colour-byte palette, the
 * two back buffers and the flip that shows one of them, scaled, once a frame.
 *
 * Presentation sends the screen only the rows that changed since the
 * picture last shown, one update for each run of them (a picture that
 * changed wholly is one update). Each run goes through Allegro's X driver
 * in one pass, converted from the picture's own 320 x 240 pixels, where
 * the library is built with it (runtime/x11.h), and otherwise through
 * stretch_blit, which Allegro's X driver puts in the window one screen
 * line at a time (480 requests for a whole frame).
 *
 * Depends on Allegro's graphics modes, palette and stretch_blit, the X11
 * presentation and icon handling where built, the sound side's pause
 * around a display switch's mode set, and the cycle clock for the flip's
 * charge.
 */
#include <cstring>

#include "runtime/runtime_private.h"
#include "runtime/session.h"
#include "runtime/x11.h"
#include "sound/sound.h"

extern "C" {

BITMAP *__rt_backbuf[2];
int __rt_bufptr;
int __rt_fullscreen;
}

namespace {

// A kind of mode that cannot be opened makes the toggle try the other kind
// once; a third level gives up.
constexpr int kToggleGiveUpDepth = 2;
constexpr int kNoRetraceWait = 0;

// During a display switch the audio stream stops before the first mode
// is tried and starts again as soon as one is set (or all have failed):
// the sound is silent only while Allegro sets the mode, the one step that
// needs the stream stopped. At start-up the stream plays on.
bool switching;
bool soundPaused;

void resumeSound() {
  if (!soundPaused) return;
  soundPaused = false;
  __ay_Unpause();
}

bool setMode(int card, int w, int h) {
  if (switching && !soundPaused) {
    __ay_Pause();
    soundPaused = true;
  }
  const bool set = set_gfx_mode(card, w, h, 0, 0) == 0;
  if (!set) return false;
  resumeSound();
#if RTSIM_X11
  __rt_MarkImageForRemoval();
  __rt_FreeReplacedIcons();
#endif
  return true;
}

bool openMode(int fullscreen) {
  if (fullscreen) {
    return setMode(GFX_AUTODETECT_FULLSCREEN, rt::kScreenWidth, rt::kScreenHeight) ||
           setMode(GFX_AUTODETECT_FULLSCREEN, rt::kWindowWidth, rt::kWindowHeight);
  }
  return setMode(GFX_AUTODETECT_WINDOWED, rt::kWindowWidth, rt::kWindowHeight);
}

// One of the palette's red, green or blue in Allegro's 6-bit range.
int level(float value) {
  if (value > 1.0f) return 63;
  if (value < 0.0f) return 0;
  return static_cast<int>(value * 63.0f);
}

// The picture as last presented, to find the rows that changed; and
// whether the whole picture is to be presented at the next flip, as after
// every mode change (the screen has been cleared) and at the first flip.
uint8_t shown[rt::kScreenHeight][rt::kScreenWidth];
bool presentWhole = true;

// Picture rows [first, end) onto the screen, `scale` screen rows and
// columns to a picture row and column (1 or 2, the screen being the
// picture's size times that).
void presentRows(BITMAP *picture, int first, int end, int scale) {
#if RTSIM_X11
  if (__rt_PresentRowsX11(picture, first, end, scale)) return;
#endif
  stretch_blit(picture, screen, 0, first, rt::kScreenWidth, end - first, 0, first * scale, rt::kScreenWidth * scale,
               (end - first) * scale);
}

// Presents the rows of the picture that differ from the one last shown, one
// update for each run of consecutive changed rows: a picture that changed
// wholly is one update, one that did not change costs the comparison.
void presentChanges(BITMAP *picture, int w, int h) {
  const int scale = w / rt::kScreenWidth;
  // The modes opened are 320 x 240 and 640 x 480 only.
  if (scale < 1 || scale > 2 || w != rt::kScreenWidth * scale || h != rt::kScreenHeight * scale) return;
  acquire_bitmap(screen);
  int runStart = -1;
  for (int y = 0; y <= rt::kScreenHeight; ++y) {
    const bool changed =
        y < rt::kScreenHeight && (presentWhole || std::memcmp(picture->line[y], shown[y], rt::kScreenWidth) != 0);
    if (changed) {
      std::memcpy(shown[y], picture->line[y], rt::kScreenWidth);
      if (runStart < 0) runStart = y;
    } else if (runStart >= 0) {
      presentRows(picture, runStart, y, scale);
      runStart = -1;
    }
  }
#if RTSIM_X11
  __rt_FlushX11();
#endif
  release_bitmap(screen);
  presentWhole = false;
}

void present() {
  // Without a graphics driver there is no screen to draw on, and outside
  // rt_Init ... rt_Exit no back buffer to show.
  BITMAP *buffer = __rt_OverlaidPicture(__rt_backbuf[__rt_bufptr]);
  const int w = gfx_driver ? gfx_driver->w : 0;
  const int h = gfx_driver ? gfx_driver->h : 0;
  if (buffer && w > 0 && h > 0) presentChanges(buffer, w, h);
  __rt_bufptr ^= 1;
}

}  // namespace

extern "C" {

int __rt_ToggleFullScreen(int depth) {
  if (depth >= kToggleGiveUpDepth) return 0;
  __rt_fullscreen = ~__rt_fullscreen;
  // Whatever was on the screen is gone once a mode is tried.
  presentWhole = true;
  if (!openMode(__rt_fullscreen)) {
    // A mode refused for lack of memory at start-up is no reason to open
    // the other kind: the program would come up in full screen without a
    // word, with the memory still short. A switch still falls back, so as
    // to leave the user a display.
    if (!switching && __rt_MemoryShort()) {
      __rt_fullscreen = ~__rt_fullscreen;
      return 0;
    }
    return __rt_ToggleFullScreen(depth + 1);
  }
  __rt_SetPalette();
  clear_to_color(screen, rt::kPaletteIndexOfColour0);
  set_close_button_callback(__rt_quitfunc);
  select_mouse_cursor(__rt_fullscreen ? MOUSE_CURSOR_NONE : MOUSE_CURSOR_ARROW);
  return -1;
}

// Studio-range YCbCr (ITU-R BT.601) to RGB for every colour byte: bits 7-4
// luminance, bits 3-2 blue difference, bits 1-0 red difference.
void __rt_MakePalette(RGB *palette) {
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
}

void __rt_SetPalette(void) {
  PALETTE palette;
  __rt_MakePalette(palette);
  // Without waiting for a retrace: Allegro's X driver emulates one, and
  // the wait (27 ms measured) would hold up every mode change, and the
  // sound with it, for more than a frame.
  set_palette_range(palette, 0, PAL_SIZE - 1, kNoRetraceWait);
#if RTSIM_X11
  __rt_SetPaletteX11(palette);
#endif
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

void __rt_SwitchDisplay(void) {
  switching = true;
  __rt_ToggleFullScreen(0);
  resumeSound();
  switching = false;
}

void rt_Flip(void) {
  const int32_t fill = rt::kCyclesPerFrame - __rt_expendedcycles % rt::kCyclesPerFrame;
  __rt_PictureCharged(fill);
  rt_WaitCycles(fill);
  __rt_PictureReady(__rt_backbuf[__rt_bufptr]);
  present();
}
}
