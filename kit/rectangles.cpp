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

#include "kit/kit_private.h"

namespace {

rt_Graphic *dots[16];  // by luminance, uploaded at its first use

}  // namespace

namespace rtk {

void freeDots() {
  for (rt_Graphic *&dot : dots) {
    rt_FreeGraphic(dot);
    dot = nullptr;
  }
}

}  // namespace rtk

extern "C" {

void rtk_FillRect(int x, int y, int w, int h, int colour) {
  if (w < 1 || h < 1) return;
  // In 64 bits: a rectangle may reach far past the screen.
  const long long left = std::max<long long>(x, 0), top = std::max<long long>(y, 0);
  const long long right = std::min<long long>(static_cast<long long>(x) + w, RT_SCREEN_WIDTH);
  const long long bottom = std::min<long long>(static_cast<long long>(y) + h, RT_SCREEN_HEIGHT);
  if (left >= right || top >= bottom) return;
  const int luminance = (colour >> 4) & 15;
  if (!dots[luminance]) {
    const uint8_t pixel = static_cast<uint8_t>(luminance);
    dots[luminance] = rt_UploadGraphic(RT_MODE_LUMINANCE, &pixel, RT_FORMAT_BYTE, 1, 1, 0);
  }
  rt_Blit(dots[luminance], colour & 15, RT_FIX(left), RT_FIX(top), RT_FIX(right - left), RT_FIX(bottom - top), 0, 0);
}

void rtk_OutlineRect(int x, int y, int w, int h, int colour) {
  if (w < 1 || h < 1) return;
  rtk_FillRect(x, y, w, 1, colour);
  if (h == 1) return;
  rtk_FillRect(x, y + h - 1, w, 1, colour);
  rtk_FillRect(x, y + 1, 1, h - 2, colour);
  if (w > 1) rtk_FillRect(x + w - 1, y + 1, 1, h - 2, colour);
}

void rtk_ClearScreen(int colour) { rtk_FillRect(0, 0, RT_SCREEN_WIDTH, RT_SCREEN_HEIGHT, colour); }

int rtk_Overlap(int x1, int y1, int w1, int h1, int x2, int y2, int w2, int h2) {
  if (w1 < 1 || h1 < 1 || w2 < 1 || h2 < 1) return 0;
  // Spans [a, a + sa) and [b, b + sb), their ends in 64 bits: exact past INT_MAX.
  const auto cross = [](long long a, int sa, long long b, int sb) { return a < b + sb && b < a + sa; };
  return cross(x1, w1, x2, w2) && cross(y1, h1, y2, h2) ? -1 : 0;
}
}
