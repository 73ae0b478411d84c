/*
 * The web layer's graphics: the modes (a window is the page's canvas, a
 * full-screen mode the same canvas in the browser's full screen), the
 * palette, memory bitmaps of 8-bit pixels and stretch_blit. The screen is a
 * bitmap like any other; the rows each drawing call writes into it go to
 * the canvas through the palette, at once, as Allegro's X driver puts them
 * in the window, or while the screen is acquired in one put at its
 * release: the layer keeps no account of changed rows beyond that (what to
 * draw is the caller's to know). The canvas is the mode's own size; the page
 * scales it only by whole numbers, so that every pixel stays sharp.
 *
 * Depends on Emscripten's HTML5 API, the page's script and the colour
 * levels' widening.
 */
#include <allegro.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/shown_level.h"
#include "web/web.h"

namespace {

// Larger modes than the page could show are refused.
constexpr int kLargestSide = 4096;
constexpr uint32_t kOpaque = 0xFFu << 24;

GFX_DRIVER driver;
std::vector<uint32_t> rgba;   // the canvas's pixels, red first in memory
uint32_t colourOf[PAL_SIZE];  // palette index to canvas pixel
int acquired;                 // acquire_bitmap(screen) calls not yet released
bool drawnSinceRelease;       // whether the canvas changed since the last release
// Rows [unshownTop, unshownEnd) of the screen drawn while it was acquired,
// converted and not yet put to the canvas: a presentation's changes go in
// one put, at its release.
int unshownTop, unshownEnd;

EM_JS(void, showRows, (const uint32_t *pixels, int width, int height, int top, int end),
      { Module.rtsim.showRows(pixels, width, height, top, end); });
EM_JS(void, countPresentation, (int changed), { Module.rtsim.presented(changed); });
EM_JS(int, openCanvas, (int width, int height, int fullScreen),
      { return Module.rtsim.openMode(width, height, fullScreen); });

void showUnshown() {
  if (unshownTop >= unshownEnd) return;
  showRows(rgba.data(), screen->w, screen->h, unshownTop, unshownEnd);
  unshownTop = unshownEnd = 0;
}

// Rows [top, end) of a bitmap were drawn: on the screen they go to the
// canvas, at once, or while the screen is acquired with the rest of the
// presentation at its release (the rows between two runs are put again as
// they are).
void drawn(BITMAP *bitmap, int top, int end) {
  if (bitmap != screen || top >= end) return;
  const size_t width = static_cast<size_t>(screen->w);
  for (int y = top; y < end; ++y) {
    const unsigned char *from = screen->line[y];
    uint32_t *to = &rgba[static_cast<size_t>(y) * width];
    for (size_t x = 0; x < width; ++x) to[x] = colourOf[from[x]];
  }
  drawnSinceRelease = true;
  if (unshownTop >= unshownEnd) {
    unshownTop = top;
    unshownEnd = end;
  } else {
    unshownTop = std::min(unshownTop, top);
    unshownEnd = std::max(unshownEnd, end);
  }
  if (acquired == 0) showUnshown();
}

void closeMode() {
  destroy_bitmap(screen);
  screen = nullptr;
  gfx_driver = nullptr;
  acquired = 0;
  drawnSinceRelease = false;
  unshownTop = unshownEnd = 0;
}

}  // namespace

extern "C" {

GFX_DRIVER *gfx_driver;
BITMAP *screen;

int set_gfx_mode(int card, int w, int h, int, int) {
  web::catchUp();
  if (w <= 0 || h <= 0 || w > kLargestSide || h > kLargestSide) return -1;
  const bool fullScreen = card == GFX_AUTODETECT_FULLSCREEN;
  // A full screen is refused where the page cannot have one.
  if (!openCanvas(w, h, fullScreen)) return -1;
  closeMode();
  screen = create_bitmap(w, h);
  if (!screen) return -1;
  rgba.assign(static_cast<size_t>(w) * h, 0);
  driver = GFX_DRIVER{fullScreen ? GFX_AUTODETECT_FULLSCREEN : GFX_AUTODETECT_WINDOWED, w, h};
  gfx_driver = &driver;
  drawn(screen, 0, h);
  return 0;
}

// The canvas has no retrace to wait for.
void set_palette_range(const RGB *p, int from, int to, int) {
  for (int i = from < 0 ? 0 : from; i <= to && i < PAL_SIZE; ++i)
    colourOf[i] = rt::ShownLevel(p[i].r) | rt::ShownLevel(p[i].g) << 8 | rt::ShownLevel(p[i].b) << 16 | kOpaque;
  if (screen) drawn(screen, 0, screen->h);
}

// The page shows the system's own cursor over the canvas in a window and
// none in full screen, whatever is asked.
void enable_hardware_cursor(void) {}
void select_mouse_cursor(int) {}

// One allocation: the record, the row pointers and the pixels.
BITMAP *create_bitmap(int width, int height) {
  if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide) return nullptr;
  const size_t rows = static_cast<size_t>(height) * sizeof(unsigned char *);
  auto *bitmap = static_cast<BITMAP *>(std::malloc(sizeof(BITMAP) + rows + static_cast<size_t>(width) * height));
  if (!bitmap) return nullptr;
  bitmap->w = width;
  bitmap->h = height;
  bitmap->line = reinterpret_cast<unsigned char **>(bitmap + 1);
  unsigned char *pixels = reinterpret_cast<unsigned char *>(bitmap->line + height);
  for (int y = 0; y < height; ++y) bitmap->line[y] = pixels + static_cast<size_t>(y) * width;
  return bitmap;
}

void destroy_bitmap(BITMAP *bitmap) { std::free(bitmap); }

void clear_to_color(BITMAP *bitmap, int color) {
  if (!bitmap) return;
  std::memset(bitmap->line[0], color, static_cast<size_t>(bitmap->w) * bitmap->h);
  drawn(bitmap, 0, bitmap->h);
}

void clear_bitmap(BITMAP *bitmap) { clear_to_color(bitmap, 0); }

void acquire_bitmap(BITMAP *bmp) {
  if (bmp && bmp == screen) ++acquired;
}

// Each release of the screen is a presentation, whether it drew or not:
// the page counts them, which is the program's frame rate.
void release_bitmap(BITMAP *bmp) {
  if (!bmp || bmp != screen || acquired == 0) return;
  web::catchUp();
  if (--acquired > 0) return;
  showUnshown();
  countPresentation(drawnSinceRelease);
  drawnSinceRelease = false;
}

// Nearest-neighbour scaling: destination pixel (x, y) of the rectangle
// shows source pixel (source_x + x * source_width / dest_width, ... ), so
// that a whole-number scale repeats every pixel exactly. Both rectangles
// are clipped to their bitmaps.
void stretch_blit(BITMAP *source, BITMAP *dest, int source_x, int source_y, int source_width, int source_height,
                  int dest_x, int dest_y, int dest_width, int dest_height) {
  if (!source || !dest || source_width <= 0 || source_height <= 0 || dest_width <= 0 || dest_height <= 0) return;
  const int left = std::max(0, -dest_x), right = std::min(dest_width, dest->w - dest_x);
  const int top = std::max(0, -dest_y), bottom = std::min(dest_height, dest->h - dest_y);
  if (left >= right || top >= bottom) return;
  static std::vector<int> columns;
  columns.resize(static_cast<size_t>(right - left));
  for (int x = left; x < right; ++x)
    columns[x - left] = source_x + static_cast<int>(int64_t{x} * source_width / dest_width);
  // A row from the same source row as the one above it is that row again,
  // where every column falls inside the source (the others are left as
  // they were).
  const bool inside = columns.front() >= 0 && columns.back() < source->w;
  int previous = -1;
  for (int y = top; y < bottom; ++y) {
    const int sy = source_y + static_cast<int>(int64_t{y} * source_height / dest_height);
    unsigned char *to = dest->line[dest_y + y] + dest_x;
    if (sy < 0 || sy >= source->h) continue;
    if (inside && sy == previous) {
      std::memcpy(to + left, dest->line[dest_y + y - 1] + dest_x + left, static_cast<size_t>(right - left));
      continue;
    }
    previous = sy;
    const unsigned char *from = source->line[sy];
    for (int x = left; x < right; ++x) {
      const int sx = columns[x - left];
      if (sx >= 0 && sx < source->w) to[x] = from[sx];
    }
  }
  drawn(dest, dest_y + top, dest_y + bottom);
}
}
