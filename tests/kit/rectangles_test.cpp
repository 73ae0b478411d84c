// The kit's rectangles: filled, outlined and the screen cleared in any of
// the 256 colour bytes, clipped to the screen before they are charged.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "tests/kit/kit_fixture.h"
#include "tests/support/case_names.h"

namespace {

using kittest::KitTest;

// Checks both the pixels and the cycles of the kit's rectangles against the back buffer and the
// clock. A rectangle is a blit of a one-pixel graphic, one for each luminance, uploaded at the
// first fill that needs it. That upload is charged too, so a test either adds it to the cost it
// expects or draws once before it measures.
constexpr uint8_t kColour = RT_TINTED(12, RT_TINT_SKY);
// 68 cycles, paid once for each luminance while its graphic stays uploaded.
constexpr uint32_t kDotUpload = 1 * 1 * 8 + 60;

struct Rect {
  int x, y, w, h;
  // What lies on the screen: left, top, width, height.
  int cx, cy, cw, ch;
};

void PrintTo(const Rect &r, std::ostream *os) { *os << "x " << r.x << " y " << r.y << " w " << r.w << " h " << r.h; }

class FillTest : public KitTest, public ::testing::WithParamInterface<Rect> {};

// Each pixel of the part on the screen, and no other, takes the colour; the
// charge is a blit over that part, after the luminance's first upload.
TEST_P(FillTest, FillsWhatIsOnTheScreenAndChargesForIt) {
  const Rect &r = GetParam();
  const uint32_t charged = cycles([&] { rtk_FillRect(r.x, r.y, r.w, r.h, kColour); });
  const bool drawn = r.cw > 0 && r.ch > 0;
  // A rectangle wholly off the screen must not even cause the upload.
  EXPECT_EQ(charged, drawn ? kDotUpload + RT_BLIT_COST(r.cw, r.ch) : 0u);
  std::vector<std::pair<int, int>> want;
  // Row by row, the order in which pixelsOf lists them, since the two vectors are compared element
  // by element.
  for (int y = r.cy; y < r.cy + r.ch; ++y)
    for (int x = r.cx; x < r.cx + r.cw; ++x) want.emplace_back(x, y);
  EXPECT_EQ(pixelsOf(kColour), want);
  if (drawn) {
    EXPECT_EQ(cycles([&] { rtk_FillRect(r.x, r.y, r.w, r.h, kColour); }), RT_BLIT_COST(r.cw, r.ch)) << "uploaded once";
  }
}

// The third case loses 5 columns and 7 rows of its 10 x 10, leaving 5 x 3 at the corner. With
// INT_MIN and INT_MAX the right edge is at -1, just off the screen; from INT_MAX with width
// INT_MAX, x + w does not fit an int.
INSTANTIATE_TEST_SUITE_P(Rects, FillTest,
                         ::testing::Values(Rect{10, 20, 30, 40, 10, 20, 30, 40}, Rect{0, 0, 1, 1, 0, 0, 1, 1},
                                           Rect{-5, -7, 10, 10, -0, 0, 5, 3}, Rect{315, 235, 20, 20, 315, 235, 5, 5},
                                           Rect{400, 10, 5, 5, 0, 0, 0, 0}, Rect{10, -20, 5, 20, 0, 0, 0, 0},
                                           Rect{10, 10, 0, 5, 0, 0, 0, 0}, Rect{10, 10, 5, -5, 0, 0, 0, 0},
                                           Rect{INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, 0, 0},
                                           Rect{-1000, -1000, INT_MAX, INT_MAX, 0, 0, 320, 240},
                                           Rect{INT_MAX, 0, INT_MAX, 10, 0, 0, 0, 0}),
                         rttest::PrintedName());

TEST_F(KitTest, EveryColourByteFills) {
  // 16 x 16 blocks of 20 x 15 cover the 320 x 240 screen exactly: colour 37 goes to column 5, row
  // 2, at (100, 30).
  for (int c = 0; c < 256; ++c) rtk_FillRect(c % 16 * 20, c / 16 * 15, 20, 15, c);
  for (int c = 0; c < 256; ++c) {
    const int x = c % 16 * 20, y = c / 16 * 15;
    EXPECT_EQ(at(x, y), c);
    EXPECT_EQ(at(x + 19, y + 14), c);
  }
  EXPECT_EQ(__rt_freememory, rt::kGraphicsMemoryBytes - 16) << "one byte for each luminance";
}

// The size of an outline and its count of distinct pixels, each corner counted once.
struct Outline {
  int w, h;
  int pixels;
};

void PrintTo(const Outline &o, std::ostream *os) { *os << o.w << " x " << o.h; }

class OutlineTest : public KitTest, public ::testing::WithParamInterface<Outline> {};

TEST_P(OutlineTest, DrawsTheBorderAndLeavesTheInside) {
  const Outline &o = GetParam();
  rtk_FillRect(0, 0, 1, 1, kColour);  // the upload
  // Wipes the pixel just drawn at (0, 0), which pixelsOf would otherwise count.
  fill(kittest::kGround);
  const int x = 50, y = 60;
  const uint32_t charged = cycles([&] { rtk_OutlineRect(x, y, o.w, o.h, kColour); });
  const std::vector<std::pair<int, int>> drawn = pixelsOf(kColour);
  EXPECT_EQ(static_cast<int>(drawn.size()), o.pixels);
  for (const auto &[px, py] : drawn) {
    const bool border = px == x || px == x + o.w - 1 || py == y || py == y + o.h - 1;
    EXPECT_TRUE(border && px >= x && px < x + o.w && py >= y && py < y + o.h) << px << ", " << py;
  }
  // Rows of the full width at the top and bottom, columns between them.
  uint32_t want = RT_BLIT_COST(o.w, 1);
  // The rows own the corners, so the columns are h - 2 high: 3 x 3 is two rows of 3 and two
  // columns of 1, 8 pixels. One row has no second, and a width of 1 has a single column.
  if (o.h > 1) want += RT_BLIT_COST(o.w, 1);
  if (o.h > 2) want += RT_BLIT_COST(1, o.h - 2) * (o.w > 1 ? 2 : 1);
  EXPECT_EQ(charged, want);
}

INSTANTIATE_TEST_SUITE_P(Sizes, OutlineTest,
                         ::testing::Values(Outline{30, 20, 2 * 30 + 2 * 18}, Outline{1, 1, 1}, Outline{2, 2, 4},
                                           Outline{1, 5, 5}, Outline{5, 1, 5}, Outline{3, 3, 8}),
                         rttest::PrintedName());

TEST_F(KitTest, ClearingTheScreenFillsEveryPixelForAFifthOfAFrame) {
  // Uploads black's pixel first, to keep its 68 cycles out of the count below.
  rtk_FillRect(0, 0, 1, 1, RT_BLACK);
  EXPECT_EQ(cycles([] { rtk_ClearScreen(RT_BLACK); }), 80425u);
  const std::vector<uint8_t> shown = picture();
  EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](uint8_t c) { return c == RT_BLACK; }));
}

TEST_F(KitTest, WithoutGraphicsMemoryARectangleDrawsNothingAndTriesAgainLater) {
  std::vector<uint8_t> big(512 * 256, 1);
  std::vector<rt_Graphic *> filler;
  // Takes graphics memory down to its last byte, so that not even a one-byte graphic fits.
  while (__rt_freememory >= 2)
    filler.push_back(rt_UploadGraphic(0, big.data(), 1, 2, __rt_freememory >= 256 ? 256 : 1, 0));
  while (__rt_freememory > 0) filler.push_back(rt_UploadGraphic(0, big.data(), 1, 1, 1, 0));
  EXPECT_EQ(cycles([] { rtk_FillRect(0, 0, 10, 10, kColour); }), 0u);
  EXPECT_TRUE(pixelsOf(kColour).empty());
  // Room for the pixel again: the failed fill must not have left the luminance marked as uploaded.
  rt_FreeGraphic(filler.back());
  rtk_FillRect(0, 0, 10, 10, kColour);
  EXPECT_EQ(pixelsOf(kColour).size(), 100u);
  // The last one is already freed and must not be freed twice.
  for (rt_Graphic *g : filler)
    if (g != filler.back()) rt_FreeGraphic(g);
}

}  // namespace
