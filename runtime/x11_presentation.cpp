/*
 * Presentation through Allegro's X driver in one pass. The X driver keeps
 * the window's picture in an X image in the server's pixel format, which
 * its own routines fill from the 8-bit screen bitmap, converting every
 * pixel of the doubled 640 x 480 screen. Here each picture row goes to the
 * X image directly: its 320 palette indices through a 256-entry table of
 * the server's pixels, each pixel written twice as one 32-bit or 64-bit
 * store, the row then copied to the line below; each run of rows is then
 * put in the window with one request of the driver's own, and the
 * requests of a presentation are flushed to the server at once, so that
 * the picture does not wait in Xlib's queue for the next flush of the
 * driver's input thread. The table is made from the palette and the
 * visual's colour masks whenever the palette is set, so every depth of
 * true colour is exact: 15, 16, 24 and 30 bits. The screen bitmap is then
 * not written, as nobody shows it: the driver redraws an exposed window
 * from its X image, and converts the screen bitmap only when the palette
 * is set, at a mode change, right before the screen is cleared. On other
 * visuals (an 8-bit colour map) the rows go through the screen bitmap and
 * the driver's own conversion. The X image's shared memory segment, where
 * the driver keeps it in one, is marked for removal after each mode
 * change, so that no way of ending leaves it behind.
 *
 * Built with RTSIM_X11 only. Depends on Allegro's X driver (xalleg.h), its
 * X image and Xlib's image fields, System V shared memory, the pixel
 * vectors shared with the blitter and the colour levels' widening.
 */
#include <sys/shm.h>

#include <cstring>
#include <type_traits>

#include "base/pixel_vectors.h"
#include "base/shown_level.h"
#include "runtime/runtime.h"
#include "runtime/x11.h"

#include <xalleg.h>

namespace {

constexpr int kPaletteEntries = 256;

// The server's pixel for each palette index, and the width of the X
// image's pixels in bits (16 or 32), or 0 where the table is not used.
uint32_t pixelOf[kPaletteEntries];
int pixelBits;

// Whether this is Allegro's X driver, whose screen bitmap is plain memory
// that its own routines convert and put in the window.
bool xDriver() { return gfx_driver && (gfx_driver->id == GFX_XWINDOWS || gfx_driver->id == GFX_XWINDOWS_FULLSCREEN); }

// A 6-bit palette level in a colour channel of the visual: widened to 8
// bits as Allegro widens it for a true-colour screen, then the nearest
// level of the channel's own width, in the channel's place.
uint32_t channel(int level, unsigned long mask) {
  if (!mask) return 0;
  const int bits = __builtin_popcountl(mask);
  const uint32_t wide = rt::ShownLevel(level);
  const uint32_t top = (1u << bits) - 1;
  return static_cast<uint32_t>(((wide * top + 127) / 255) << __builtin_ctzl(mask));
}

// A picture row at the X image's pixel width: every index through the
// table, twice where the screen is the picture's double width.
template <typename Pixel>
void convertRow(const uint8_t *from, uint8_t *to, int scale) {
  if (scale == 1) {
    for (int x = 0; x < rt::kScreenWidth; ++x) {
      const auto p = static_cast<Pixel>(pixelOf[from[x]]);
      std::memcpy(to + x * sizeof p, &p, sizeof p);
    }
    return;
  }
  typedef typename std::conditional<sizeof(Pixel) == 2, uint32_t, uint64_t>::type Pair;
  constexpr int kShift = 8 * sizeof(Pixel);
  for (int x = 0; x < rt::kScreenWidth; ++x) {
    const Pair p = pixelOf[from[x]];
    const Pair pair = p | (p << kShift);
    std::memcpy(to + x * sizeof pair, &pair, sizeof pair);
  }
}

// A picture row at twice its width in the 8-bit screen bitmap: every pixel
// twice, as stretch_blit scales 320 to 640.
void doubleRow(const uint8_t *from, uint8_t *to) {
  for (int x = 0; x < rt::kScreenWidth; x += rt::kVectorPixels) {
    const rt::DoubledPixels d = rt::doubled(rt::loadPixels(from + x));
    std::memcpy(to + 2 * x, &d.low, sizeof d.low);
    std::memcpy(to + 2 * x + rt::kVectorPixels, &d.high, sizeof d.high);
  }
}

// The picture in the screen bitmap, as stretch_blit would leave it, for
// the driver's own conversion.
void toScreen(BITMAP *picture, int first, int end, int scale) {
  for (int y = first; y < end; ++y) {
    uint8_t *line = screen->line[y * scale];
    if (scale == 1) {
      std::memcpy(line, picture->line[y], rt::kScreenWidth);
    } else {
      doubleRow(picture->line[y], line);
      std::memcpy(screen->line[y * scale + 1], line, rt::kScreenWidth * scale);
    }
  }
}

// Straight into the X image, whose lines are the screen's lines.
void throughTable(BITMAP *picture, int first, int end, int scale) {
  const size_t lineBytes = static_cast<size_t>(rt::kScreenWidth) * scale * (pixelBits / 8);
  for (int y = first; y < end; ++y) {
    uint8_t *line = _xwin.buffer_line[y * scale];
    if (pixelBits == 16) {
      convertRow<uint16_t>(picture->line[y], line, scale);
    } else {
      convertRow<uint32_t>(picture->line[y], line, scale);
    }
    if (scale == 2) std::memcpy(_xwin.buffer_line[y * scale + 1], line, lineBytes);
  }
}

}  // namespace

extern "C" {

void __rt_SetPaletteX11(const PALETTE palette) {
  pixelBits = 0;
  const XImage *image = _xwin.ximage;
  if (!xDriver() || !image || !_xwin.buffer_line || !_xwin.visual_is_truecolor) return;
  if (image->bits_per_pixel != 16 && image->bits_per_pixel != 32) return;
  // Pixels are stored in the host's byte order; an image in the other
  // order is left to the driver.
  const int hostOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst;
  if (image->byte_order != hostOrder) return;
  for (int i = 0; i < kPaletteEntries; ++i) {
    pixelOf[i] = channel(palette[i].r, image->red_mask) | channel(palette[i].g, image->green_mask) |
                 channel(palette[i].b, image->blue_mask);
  }
  pixelBits = image->bits_per_pixel;
}

bool __rt_PresentRowsX11(BITMAP *picture, int first, int end, int scale) {
  if (!xDriver()) return false;
  // This reaches into the driver's state, which its X input thread also
  // uses (it redraws the window on an expose): that is safe because the
  // caller holds the screen acquired, and acquiring the X driver's screen
  // takes Allegro's X lock, the lock under which that thread works.
  const int top = first * scale, height = (end - first) * scale, width = rt::kScreenWidth * scale;
  if (pixelBits) {
    throughTable(picture, first, end, scale);
  } else {
    toScreen(picture, first, end, scale);
    if (_xwin.screen_to_buffer) _xwin.screen_to_buffer(0, top, width, height);
  }
  _xwin_window_redrawer(-_xwin.scroll_x, top - _xwin.scroll_y, width, height);
  return true;
}

void __rt_FlushX11(void) {
  if (xDriver()) XFlush(_xwin.display);
}

void __rt_MarkImageForRemoval(void) {
  if (!xDriver() || !_xwin.use_shm || !_xwin.ximage) return;
  // Acquiring the X driver's screen takes Allegro's X lock, under which its
  // X input thread uses the same connection. The round trip makes sure that
  // the server has attached the segment before it is marked.
  acquire_bitmap(screen);
  XSync(_xwin.display, False);
  shmctl(_xwin.shminfo.shmid, IPC_RMID, nullptr);
  release_bitmap(screen);
}
}
