/*
 * Reads back the pixels on show and marks rows of them, from the X driver's image where RTSIM_X11
 * is set and from the screen bitmap otherwise. Both variants report colours as 0xRRGGBB, the form
 * colourOfIndex gives, so the two can be compared directly. A row marked by markShownRow stops
 * counting as marked once any of its pixels is drawn in another value.
 */
#include "tests/support/shown_screen.h"

#include "runtime/runtime_private.h"

#if RTSIM_X11
#include <xalleg.h>
#endif

namespace rttest {

namespace {

// Spreads a palette level of 0 to 63 over 0 to 255 by repeating its top two bits at the bottom: 63
// becomes 252 + 3 = 255, and 32 becomes 130.
uint32_t widened(int level) { return static_cast<uint32_t>((level << 2) | (level >> 4)); }

#if RTSIM_X11
// A channel of an X pixel as 8 bits, and back.
uint32_t channelOf(unsigned long pixel, unsigned long mask) {
  const int bits = __builtin_popcountl(mask);
  const unsigned long value = (pixel & mask) >> __builtin_ctzl(mask);
  // Scales by the mask's width: with 5 bits, 31 becomes 255 and 16 becomes 131, while 8 bits pass
  // unchanged.
  return static_cast<uint32_t>(value * 255 / ((1ul << bits) - 1));
}
unsigned long pixelOf(uint32_t value, unsigned long mask) {
  const int bits = __builtin_popcountl(mask);
  // A value of 255 fills the mask at any width and reads back as 255, so the white mark survives
  // the round trip exactly.
  return (value * ((1ul << bits) - 1) / 255) << __builtin_ctzl(mask);
}
constexpr uint32_t kMark = 0xFFFFFF;  // no palette entry shows white
#else
// Here the mark is a palette index, written and compared as the bitmap's raw byte.
constexpr int kMark = 0x77;
#endif

}  // namespace

uint32_t colourOfIndex(int index) {
  RGB entry;
  get_color(index, &entry);
  return widened(entry.r) << 16 | widened(entry.g) << 8 | widened(entry.b);
}

#if RTSIM_X11
uint32_t shownColour(int x, int y) {
  XImage *image = _xwin.ximage;
  const unsigned long pixel = XGetPixel(image, x, y);
  return channelOf(pixel, image->red_mask) << 16 | channelOf(pixel, image->green_mask) << 8 |
         channelOf(pixel, image->blue_mask);
}

// Changes the image in the program's own memory; XPutPixel sends nothing to the X server.
void markShownRow(int y) {
  XImage *image = _xwin.ximage;
  const unsigned long pixel = pixelOf(kMark >> 16, image->red_mask) | pixelOf((kMark >> 8) & 0xFF, image->green_mask) |
                              pixelOf(kMark & 0xFF, image->blue_mask);
  for (int x = 0; x < screen->w; ++x) XPutPixel(image, x, y, pixel);
}

bool shownRowMarked(int y) {
  for (int x = 0; x < screen->w; ++x) {
    if (shownColour(x, y) != kMark) return false;
  }
  return true;
}
#else
uint32_t shownColour(int x, int y) { return colourOfIndex(getpixel(screen, x, y)); }

void markShownRow(int y) {
  for (int x = 0; x < screen->w; ++x) screen->line[y][x] = kMark;
}

bool shownRowMarked(int y) {
  for (int x = 0; x < screen->w; ++x) {
    if (screen->line[y][x] != kMark) return false;
  }
  return true;
}
#endif

}  // namespace rttest
