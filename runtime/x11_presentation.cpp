/*
 * Presentation through Allegro's X driver in one pass. The X driver's
 * screen bitmap is plain memory that its own routines convert to the X
 * server's pixels and put in the window; its stretch_blit to the screen
 * does that once per screen line, 480 requests for a whole frame. Here the
 * picture rows are scaled into the screen bitmap directly, and each run of
 * rows is converted and put in the window with one request of the
 * driver's own.
 *
 * Built with RTSIM_X11 only. Depends on Allegro's X driver (xalleg.h) and
 * the pixel vectors shared with the blitter.
 */
#include <cstring>

#include "graphics/pixel_vectors.h"
#include "runtime/runtime.h"
#include "runtime/x11.h"

#include <xalleg.h>

namespace {

// A picture row at twice its width: every pixel twice, as stretch_blit
// scales 320 to 640.
void doubleRow(const uint8_t *from, uint8_t *to) {
  for (int x = 0; x < rt::kScreenWidth; x += rt::kVectorPixels) {
    const rt::DoubledPixels d = rt::doubled(rt::loadPixels(from + x));
    std::memcpy(to + 2 * x, &d.low, sizeof d.low);
    std::memcpy(to + 2 * x + rt::kVectorPixels, &d.high, sizeof d.high);
  }
}

// Whether this is Allegro's X driver, whose screen bitmap is plain memory
// that its own routines convert and put in the window.
bool xDriver() {
  return gfx_driver && (gfx_driver->id == GFX_XWINDOWS || gfx_driver->id == GFX_XWINDOWS_FULLSCREEN);
}

}  // namespace

extern "C" bool __rt_PresentRowsX11(BITMAP *picture, int first, int end, int scale) {
  if (!xDriver()) return false;
  for (int y = first; y < end; ++y) {
    uint8_t *line = screen->line[y * scale];
    if (scale == 1) {
      std::memcpy(line, picture->line[y], rt::kScreenWidth);
    } else {
      doubleRow(picture->line[y], line);
      std::memcpy(screen->line[y * scale + 1], line, rt::kScreenWidth * scale);
    }
  }
  // What the driver's own update does: to the server's pixel format in its
  // frame buffer, then one request that puts the rows in the window. This
  // reaches into the driver's state, which its X input thread also uses
  // (it redraws the window on an expose): that is safe because the caller
  // holds the screen acquired, and acquiring the X driver's screen takes
  // Allegro's X lock, the lock under which that thread works.
  const int top = first * scale, height = (end - first) * scale, width = rt::kScreenWidth * scale;
  if (_xwin.screen_to_buffer) _xwin.screen_to_buffer(0, top, width, height);
  _xwin_window_redrawer(-_xwin.scroll_x, top - _xwin.scroll_y, width, height);
  return true;
}
