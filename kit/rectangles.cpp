/*
 * Rectangles: a 1 x 1 graphic stretched over the rectangle. The graphic of
 * luminance l is a pixel of value l in colour mode RT_MODE_LUMINANCE, so
 * the variant drawn is the tint: sixteen graphics, one byte each, give all
 * 256 colour bytes. The kit clips each rectangle to the screen first, so
 * that only what is drawn is charged. Also the test of two rectangles'
 * overlap.
 *
 * Depends on rtsim's graphics calls alone.
 */
#include <algorithm>

#include <rtsim/rtsim_kit.h>

#include "kit_private.h"

namespace {

rt_Graphic *dots[16];  // by luminance, uploaded at its first use

}  // namespace

namespace rtk {

// In 64 bits: a rectangle may reach far past the screen.
void fillRect(int64_t x, int64_t y, int64_t w, int64_t h, int colour) {
  if (w < 1 || h < 1) return;
  const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
  const int64_t right = std::min<int64_t>(x + w, RT_SCREEN_WIDTH), bottom = std::min<int64_t>(y + h, RT_SCREEN_HEIGHT);
  if (left >= right || top >= bottom) return;
  const int luminance = (colour >> 4) & 15;
  if (!dots[luminance]) {
    const uint8_t pixel = static_cast<uint8_t>(luminance);
    dots[luminance] = rt_UploadGraphic(RT_MODE_LUMINANCE, &pixel, RT_FORMAT_BYTE, 1, 1, 0);
  }
  rt_Blit(dots[luminance], colour & 15, RT_FIX(static_cast<int32_t>(left)), RT_FIX(static_cast<int32_t>(top)),
          RT_FIX(static_cast<int32_t>(right - left)), RT_FIX(static_cast<int32_t>(bottom - top)), 0, 0);
}

void freeDots() {
  for (rt_Graphic *&dot : dots) {
    rt_FreeGraphic(dot);
    dot = nullptr;
  }
}

}  // namespace rtk

extern "C" {

void rtk_FillRect(int x, int y, int w, int h, int colour) { rtk::fillRect(x, y, w, h, colour); }

// In 64 bits: the far sides of a rectangle near the ends of int.
void rtk_OutlineRect(int x, int y, int w, int h, int colour) {
  if (w < 1 || h < 1) return;
  const int64_t right = int64_t{x} + w - 1, bottom = int64_t{y} + h - 1;
  rtk::fillRect(x, y, w, 1, colour);
  if (h == 1) return;
  rtk::fillRect(x, bottom, w, 1, colour);
  rtk::fillRect(x, int64_t{y} + 1, 1, h - 2, colour);
  if (w > 1) rtk::fillRect(right, int64_t{y} + 1, 1, h - 2, colour);
}

void rtk_ClearScreen(int colour) { rtk_FillRect(0, 0, RT_SCREEN_WIDTH, RT_SCREEN_HEIGHT, colour); }

int rtk_Overlap(int x1, int y1, int w1, int h1, int x2, int y2, int w2, int h2) {
  if (w1 < 1 || h1 < 1 || w2 < 1 || h2 < 1) return 0;
  // Spans [a, a + sa) and [b, b + sb), their ends in 64 bits: exact past INT_MAX.
  const auto cross = [](long long a, int sa, long long b, int sb) { return a < b + sb && b < a + sa; };
  return cross(x1, w1, x2, w2) && cross(y1, h1, y2, h2) ? -1 : 0;
}
}
