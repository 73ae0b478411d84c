/*
 * Sprite sheets: one pixel map cut into cells, each uploaded as a graphic
 * of its own (the blitter draws whole graphics), and drawn by number with
 * the blitter's scale, mirror and mask.
 *
 * Depends on rtsim's graphics calls and the C library's allocator.
 */
#include <algorithm>
#include <cstdlib>

#include <rtsim/rtsim_kit.h>

struct rtk_Sheet {
  int32_t cellWidth, cellHeight;
  int count;
  rt_Graphic **cells;  // `count` of them
};

namespace {

constexpr int32_t kMaxMapSide = 4096;

// Pixel value (x, y) of a map in either format.
uint8_t pixelAt(const uint8_t *pixels, int32_t format, int32_t width, int32_t x, int32_t y) {
  if (format == RT_FORMAT_NIBBLE) {
    const uint8_t pair = pixels[static_cast<size_t>(y) * ((width + 1) >> 1) + (x >> 1)];
    return x & 1 ? pair & 15 : pair >> 4;
  }
  return pixels[static_cast<size_t>(y) * width + x] & 15;
}

bool hasCell(const rtk_Sheet *sheet, int n) { return sheet && n >= 0 && n < sheet->count; }

}  // namespace

extern "C" {

rtk_Sheet *rtk_UploadSheet(int32_t mode, const uint8_t *pixels, int32_t format, int32_t width, int32_t height,
                           int32_t key, int32_t cellWidth, int32_t cellHeight) {
  if (!pixels || width < 1 || height < 1 || width > kMaxMapSide || height > kMaxMapSide) return nullptr;
  // Stricter than rt_UploadGraphic, which takes any other mode as the tint
  // mode and any other format as bytes: a sheet's map is read here too.
  if (mode < RT_MODE_LUMINANCE || mode > RT_MODE_INTERLEAVED) return nullptr;
  if (format != RT_FORMAT_BYTE && format != RT_FORMAT_NIBBLE) return nullptr;
  if (cellWidth < 1 || cellHeight < 1 || cellWidth > RT_GRAPHIC_MAX_SIDE || cellHeight > RT_GRAPHIC_MAX_SIDE)
    return nullptr;
  const int across = width / cellWidth, down = height / cellHeight;
  if (across == 0 || down == 0) return nullptr;
  const int count = across * down;
  auto *sheet = static_cast<rtk_Sheet *>(std::malloc(sizeof(rtk_Sheet)));
  // Each cell goes up from a map of its own, one pixel a byte.
  auto *cell = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(cellWidth) * cellHeight));
  rt_Graphic **cells = static_cast<rt_Graphic **>(std::calloc(count, sizeof(rt_Graphic *)));
  if (!sheet || !cell || !cells) {
    std::free(sheet);
    std::free(cell);
    std::free(cells);
    return nullptr;
  }
  *sheet = {cellWidth, cellHeight, count, cells};
  for (int n = 0; n < count && sheet; ++n) {
    const int32_t left = n % across * cellWidth, top = n / across * cellHeight;
    for (int32_t y = 0; y < cellHeight; ++y)
      for (int32_t x = 0; x < cellWidth; ++x)
        cell[static_cast<size_t>(y) * cellWidth + x] = pixelAt(pixels, format, width, left + x, top + y);
    cells[n] = rt_UploadGraphic(mode, cell, RT_FORMAT_BYTE, cellWidth, cellHeight, key);
    if (!cells[n]) {
      sheet->count = n;
      rtk_FreeSheet(sheet);
      sheet = nullptr;
    }
  }
  std::free(cell);
  return sheet;
}

int rtk_SheetCells(const rtk_Sheet *sheet) { return sheet ? sheet->count : 0; }

rt_Graphic *rtk_SheetCell(const rtk_Sheet *sheet, int n) { return hasCell(sheet, n) ? sheet->cells[n] : nullptr; }

// A corner far off the screen is drawn from just off it, a whole number of
// pixels nearer: the blit draws as little there, and charges the same, but
// its 16.16 corner holds it.
void rtk_DrawCell(const rtk_Sheet *sheet, int n, int variant, int x, int y) {
  if (!hasCell(sheet, n)) return;
  x = std::clamp<int>(x, -sheet->cellWidth, RT_SCREEN_WIDTH);
  y = std::clamp<int>(y, -sheet->cellHeight, RT_SCREEN_HEIGHT);
  rt_MaskedBlit(sheet->cells[n], variant, RT_FIX(x), RT_FIX(y), RT_FIX_ONE, RT_FIX_ONE, 0, 0);
}

// The blitter anchors a mirrored graphic at its right (or bottom) edge:
// the corner given is the top-left of what is drawn, so a mirrored side
// moves its anchor across by the drawn size. An anchor that 16.16 cannot
// hold (beyond 32768 pixels either way) draws nothing.
void rtk_DrawCellEx(const rtk_Sheet *sheet, int n, int variant, int32_t x, int32_t y, int32_t scale, int flags) {
  if (!hasCell(sheet, n) || scale <= 0) return;
  int64_t anchorX = x, anchorY = y;
  int32_t xscale = scale, yscale = scale;
  if (flags & RTK_MIRROR_X) {
    anchorX += int64_t{scale} * sheet->cellWidth;
    xscale = -scale;
  }
  if (flags & RTK_MIRROR_Y) {
    anchorY += int64_t{scale} * sheet->cellHeight;
    yscale = -scale;
  }
  if (anchorX > INT32_MAX || anchorY > INT32_MAX) return;
  const auto blit = flags & RTK_OPAQUE ? rt_Blit : rt_MaskedBlit;
  blit(sheet->cells[n], variant, static_cast<int32_t>(anchorX), static_cast<int32_t>(anchorY), xscale, yscale, 0, 0);
}

void rtk_FreeSheet(rtk_Sheet *sheet) {
  if (!sheet) return;
  for (int n = 0; n < sheet->count; ++n) rt_FreeGraphic(sheet->cells[n]);
  std::free(sheet->cells);
  std::free(sheet);
}
}
