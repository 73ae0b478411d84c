// The kit's sprite sheets: a map cut into numbered cells in either pixel
// format, each cell drawn with the blitter's mask, scale and mirrors from
// its top-left corner, and the charges and graphics memory of it all.
#include <gtest/gtest.h>

#include <vector>

#include "tests/kit/kit_fixture.h"

namespace {

using kittest::KitTest;

// A map of 3 x 2 cells of 5 x 3 pixels, with two columns and a row beyond
// them that make no whole cell. Within cell n, pixel (x, y) is n + 1 + x
// (never above 15), but for the key, 0, at the cell's (1, 1).
constexpr int kCellW = 5, kCellH = 3, kAcross = 3, kDown = 2;
// 17 x 7 pixels. The odd width makes each row of the two-pixel format end in a half-used byte.
constexpr int kMapW = kAcross * kCellW + 2, kMapH = kDown * kCellH + 1;

// Cell 0 has the rows 1 2 3 4 5 and cell 5 the rows 6 7 8 9 10, so a neighbouring cell drawn by
// mistake differs in its values. The key sits in column 1 of 5, and a mirror in x moves it to
// column 3.
int cellPixel(int n, int x, int y) { return x == 1 && y == 1 ? 0 : n + 1 + x; }

// The map starts as all 15, a value no cell contains, so a pixel from the cut-off edge would stand
// out in a drawn cell.
std::vector<uint8_t> bytes() {
  std::vector<uint8_t> map(kMapW * kMapH, 15);
  for (int y = 0; y < kDown * kCellH; ++y)
    for (int x = 0; x < kAcross * kCellW; ++x) {
      // Map pixel (12, 4) is in cell 4 / 3 * 3 + 12 / 5 = 5, at (2, 1) within it, and so has the
      // value 8.
      const int n = y / kCellH * kAcross + x / kCellW;
      // The high four bits are set to show that they do not count: the 8 is stored as 0xF8, and
      // the key, stored as 0xF0, must still be left out of the drawing.
      map[y * kMapW + x] = static_cast<uint8_t>(cellPixel(n, x % kCellW, y % kCellH) | 0xF0);
    }
  return map;
}

// The same picture as bytes(), two pixels to a byte with the left one in the high half: the pixels
// 1 and 2 become 0x12. Each row begins on a new byte, so 17 pixels take 9 bytes and the last low
// half stays 0.
std::vector<uint8_t> nibbles() {
  const std::vector<uint8_t> b = bytes();
  const int row = (kMapW + 1) / 2;
  std::vector<uint8_t> map(row * kMapH, 0);
  for (int y = 0; y < kMapH; ++y)
    for (int x = 0; x < kMapW; ++x) map[y * row + x / 2] |= (b[y * kMapW + x] & 15) << (x & 1 ? 0 : 4);
  return map;
}

// Not zero, so that a variant lost on the way to the screen shows: pixel 5 must appear as 0x59.
constexpr int kVariant = 9;
// Colour byte of pixel value p in RT_MODE_LUMINANCE.
uint8_t colour(int p) { return static_cast<uint8_t>(p << 4 | kVariant); }

class SheetTest : public KitTest {
 protected:
  rtk_Sheet *upload(int format) {
    // The map is gone when upload returns, so what the tests draw later cannot depend on the
    // caller's pixels.
    const std::vector<uint8_t> map = format == RT_FORMAT_NIBBLE ? nibbles() : bytes();
    return rtk_UploadSheet(RT_MODE_LUMINANCE, map.data(), format, kMapW, kMapH, 0, kCellW, kCellH);
  }
  // Whether cell n is at (x, y) as drawn at scale 1, mirrored as asked,
  // with its key pixel showing the ground (or, opaque, its colour).
  void expectCell(int n, int x, int y, bool mirrorX = false, bool mirrorY = false, bool opaque = false) {
    // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
    for (int cy = 0; cy < kCellH; ++cy)
      for (int cx = 0; cx < kCellW; ++cx) {
        // Looks up which source pixel should have landed here: mirrored in x, the leftmost column
        // shows source column 4.
        const int sx = mirrorX ? kCellW - 1 - cx : cx, sy = mirrorY ? kCellH - 1 - cy : cy;
        const int p = cellPixel(n, sx, sy);
        const uint8_t want = p == 0 && !opaque ? kittest::kGround : colour(p);
        ASSERT_EQ(at(x + cx, y + cy), want) << "cell " << n << " pixel " << cx << ", " << cy;
      }
  }
};

TEST_F(SheetTest, CellsAreNumberedAcrossThenDownInEitherFormat) {
  for (const int format : {RT_FORMAT_BYTE, RT_FORMAT_NIBBLE}) {
    SCOPED_TRACE(format == RT_FORMAT_BYTE ? "one pixel a byte" : "two pixels a byte");
    // Clears the first format's picture, on which the second could otherwise pass without drawing
    // anything.
    fill(kittest::kGround);
    rtk_Sheet *sheet = upload(format);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(rtk_SheetCells(sheet), kAcross * kDown) << "the cut-off edges make no cell";
    // Steps of 8 leave three columns between cells 5 wide. All are drawn before any is checked, so
    // a cell spilling over an earlier one is caught.
    for (int n = 0; n < rtk_SheetCells(sheet); ++n) rtk_DrawCell(sheet, n, kVariant, 10 + 8 * n, 20);
    for (int n = 0; n < rtk_SheetCells(sheet); ++n) expectCell(n, 10 + 8 * n, 20);
    rtk_FreeSheet(sheet);
  }
}

TEST_F(SheetTest, TheUploadAndEachDrawChargeWhatTheirGraphicsDo) {
  rtk_Sheet *sheet = nullptr;
  const int32_t free = __rt_freememory;
  // Each cell is charged as an upload of its own: 6 * (5 * 3 * 8 + 60) = 1080 cycles.
  EXPECT_EQ(cycles([&] { sheet = upload(RT_FORMAT_BYTE); }), 6u * (kCellW * kCellH * 8 + 60));
  // Rows are stored in whole bytes, so 5 pixels take 3 bytes, a cell 9 and the sheet 54.
  EXPECT_EQ(__rt_freememory, free - 6 * ((kCellW + 1) / 2) * kCellH);
  EXPECT_EQ(cycles([&] { rtk_DrawCell(sheet, 4, 0, 0, 0); }), RT_BLIT_COST(5u, 3u));
  // At scale 2 the 5 x 3 cell covers 10 x 6 pixels, and the charge goes by that drawn size.
  EXPECT_EQ(cycles([&] { rtk_DrawCellEx(sheet, 4, 0, RT_FIX(0), RT_FIX(0), RT_FIX(2), RTK_MIRROR_X); }),
            RT_BLIT_COST(10u, 6u));
  EXPECT_EQ(cycles([&] { rtk_DrawCell(sheet, 6, 0, 0, 0); }), 0u) << "no cell 6";
  // One cycle for each of the six cells.
  EXPECT_EQ(cycles([&] { rtk_FreeSheet(sheet); }), 6u);
  EXPECT_EQ(__rt_freememory, free);
}

// A mirror turns the picture inside its own box. Flipped about the corner instead, the cell would
// land to the left of or above the point given.
TEST_F(SheetTest, MirrorsKeepTheTopLeftCorner) {
  rtk_Sheet *sheet = upload(RT_FORMAT_BYTE);
  ASSERT_NE(sheet, nullptr);
  rtk_DrawCellEx(sheet, 2, kVariant, RT_FIX(10), RT_FIX(10), RT_FIX(1), RTK_MIRROR_X);
  rtk_DrawCellEx(sheet, 2, kVariant, RT_FIX(20), RT_FIX(10), RT_FIX(1), RTK_MIRROR_Y);
  rtk_DrawCellEx(sheet, 2, kVariant, RT_FIX(30), RT_FIX(10), RT_FIX(1), RTK_MIRROR_X | RTK_MIRROR_Y);
  rtk_DrawCellEx(sheet, 2, kVariant, RT_FIX(40), RT_FIX(10), RT_FIX(1), RTK_OPAQUE);
  expectCell(2, 10, 10, true, false);
  expectCell(2, 20, 10, false, true);
  expectCell(2, 30, 10, true, true);
  expectCell(2, 40, 10, false, false, true);
  rtk_FreeSheet(sheet);
}

TEST_F(SheetTest, AScaleCoversTheCellsSizeTimesIt) {
  rtk_Sheet *sheet = upload(RT_FORMAT_BYTE);
  ASSERT_NE(sheet, nullptr);
  rtk_DrawCellEx(sheet, 0, kVariant, RT_FIX(100), RT_FIX(50), RT_FIX(3), RTK_MIRROR_X | RTK_OPAQUE);
  // Each source pixel covers a 3 x 3 square. Mirrored in x, screen columns 0 to 2 show source
  // column 4, and columns 12 to 14 show column 0. Opaque drawing paints the key too, so no pixel
  // needs an exception.
  for (int y = 0; y < 3 * kCellH; ++y)
    for (int x = 0; x < 3 * kCellW; ++x)
      ASSERT_EQ(at(100 + x, 50 + y), colour(cellPixel(0, kCellW - 1 - x / 3, y / 3))) << x << ", " << y;
  // The columns just outside, 99 and 115, must keep the ground: the 15 pixels are covered exactly.
  EXPECT_EQ(at(99, 50), kittest::kGround);
  EXPECT_EQ(at(100 + 3 * kCellW, 50), kittest::kGround);
  EXPECT_EQ(cycles([&] { rtk_DrawCellEx(sheet, 0, 0, RT_FIX(0), RT_FIX(0), 0, 0); }), 0u) << "a scale of 0";
  EXPECT_EQ(cycles([&] { rtk_DrawCellEx(sheet, 0, 0, RT_FIX(0), RT_FIX(0), -RT_FIX(1), 0); }), 0u);
  rtk_FreeSheet(sheet);
}

TEST_F(SheetTest, ACellIsAGraphicForTheBlitterToo) {
  rtk_Sheet *sheet = upload(RT_FORMAT_BYTE);
  // The cell stays the sheet's: rtk_FreeSheet frees it, so it is not freed here on its own.
  ASSERT_NE(rtk_SheetCell(sheet, 5), nullptr);
  rt_MaskedBlit(rtk_SheetCell(sheet, 5), kVariant, RT_FIX(60), RT_FIX(60), RT_FIX(1), RT_FIX(1), 0, 0);
  expectCell(5, 60, 60);
  EXPECT_EQ(rtk_SheetCell(sheet, 6), nullptr);
  EXPECT_EQ(rtk_SheetCell(sheet, -1), nullptr);
  EXPECT_EQ(rtk_SheetCell(nullptr, 0), nullptr);
  EXPECT_EQ(rtk_SheetCells(nullptr), 0);
  rtk_FreeSheet(sheet);
  rtk_FreeSheet(nullptr);
}

// Graphics memory is filled until one cell fits and a second does not. The sheet must then give
// back the first cell and return null.
TEST_F(SheetTest, ASheetThatDoesNotFitKeepsNothing) {
  std::vector<uint8_t> big(8 * 256, 1);
  std::vector<rt_Graphic *> filler;
  while (__rt_freememory >= 1536) filler.push_back(rt_UploadGraphic(0, big.data(), 1, 8, 256, 0));
  filler.push_back(rt_UploadGraphic(0, big.data(), 1, 8, 64, 0));  // 256 bytes more: 768 left
  // Cells of 32 x 32 cost 512 bytes each: one fits, the second does not.
  std::vector<uint8_t> map(64 * 32, 3);
  const int32_t free = __rt_freememory;
  // These bounds are what the test rests on: at least 512 bytes for the first cell, and less than
  // the 1024 that two would need.
  ASSERT_GE(free, 512);
  ASSERT_LT(free, 1024);
  // Starts as something other than null, so the null checked below has to come from the call.
  rtk_Sheet *sheet = reinterpret_cast<rtk_Sheet *>(1);
  const uint32_t charged = cycles([&] { sheet = rtk_UploadSheet(0, map.data(), 1, 64, 32, 0, 32, 32); });
  EXPECT_EQ(sheet, nullptr);
  // 32 * 32 * 8 + 60 = 8252 cycles for the cell that fitted and 1 to free it; the upload that
  // failed adds nothing.
  EXPECT_EQ(charged, (32u * 32 * 8 + 60) + 1) << "the first cell's upload, and its free";
  EXPECT_EQ(__rt_freememory, free);
  for (rt_Graphic *g : filler) rt_FreeGraphic(g);
}

TEST_F(SheetTest, ArgumentsOutOfRangeMakeNoSheetAndChargeNothing) {
  const std::vector<uint8_t> map(8192, 1);
  // A row that gives only five values gets a valid mode and format, so its pointer or sizes alone
  // are the reason for refusal. The later rows keep good sizes and vary the mode and format.
  struct Args {
    const uint8_t *pixels;
    int w, h, cw, ch;
    int mode = RT_MODE_LUMINANCE, format = RT_FORMAT_BYTE;
  };
  const uint8_t *p = map.data();
  for (const Args &a :
       {Args{nullptr, 8, 8, 4, 4}, Args{p, 0, 8, 4, 4}, Args{p, 8, 8, 0, 4}, Args{p, 8, 8, 4, -1}, Args{p, 8, 8, 9, 4},
        Args{p, 8, 3, 4, 4}, Args{p, 4097, 1, 1, 1}, Args{p, 1, 4097, 1, 1}, Args{p, 8192, 1, 513, 1},
        Args{p, 8, 8, 4, 4, 99, 3}, Args{p, 8, 8, 4, 4, 99}, Args{p, 8, 8, 4, 4, -1},
        Args{p, 8, 8, 4, 4, RT_MODE_TINT, 3}, Args{p, 8, 8, 4, 4, RT_MODE_TINT, 0}}) {
    rtk_Sheet *sheet = reinterpret_cast<rtk_Sheet *>(1);
    EXPECT_EQ(cycles([&] { sheet = rtk_UploadSheet(a.mode, a.pixels, a.format, a.w, a.h, 0, a.cw, a.ch); }), 0u)
        << a.w << " x " << a.h << " in " << a.cw << " x " << a.ch << ", mode " << a.mode << " format " << a.format;
    EXPECT_EQ(sheet, nullptr);
  }
  EXPECT_EQ(__rt_freememory, rt::kGraphicsMemoryBytes);
}

}  // namespace
