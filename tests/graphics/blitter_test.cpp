// The blitter: a table of calls with the pixels each must draw (and leave
// alone) and the cycles each must charge; masked against plain drawing in
// every variant; graphics 512 pixels wide and high drawn whole.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/graphics/graphics_fixture.h"

namespace {

using rttest::GraphicsTest;
using rttest::kOne;

// The graphic pixel (column, row) that must show at a screen pixel, or none.
using Source = std::optional<std::pair<int, int>>;
using Expectation = std::function<Source(int col, int row)>;

struct BlitCase {
  const char *name;
  int w, h;
  int32_t variant, x, y, xscale, yscale, dx, dxscale;
  uint32_t cycles;
  Expectation expect;
  bool nullHandle = false;
};

void PrintTo(const BlitCase &c, std::ostream *os) { *os << c.name; }

Source at(int gx, int gy) { return std::make_pair(gx, gy); }
bool in(int v, int low, int high) { return v >= low && v <= high; }

class BlitTableTest : public GraphicsTest, public ::testing::WithParamInterface<BlitCase> {};

void expectPicture(const Expectation &expect, int variant) {
  int wrong = 0;
  for (int row = 0; row < rt::kScreenHeight; ++row) {
    for (int col = 0; col < rt::kScreenWidth; ++col) {
      const Source s = expect(col, row);
      const int want = s ? rttest::mode1Index(rttest::patternValue(s->first, s->second), variant) : rttest::kUntouched;
      const int got = __rt_backbuf[__rt_bufptr]->line[row][col];
      if (got != want && ++wrong <= 8) {
        ADD_FAILURE() << "screen (" << col << ", " << row << "): got " << got << ", want " << want;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "wrong pixels";
}

TEST_P(BlitTableTest, DrawsAndCharges) {
  const BlitCase &c = GetParam();
  rt_Graphic *g = uploadPattern(c.w, c.h);
  ASSERT_NE(g, nullptr);
  // The masked entry charges the same; what it draws is compared below.
  for (auto entry : {rt_Blit, rt_MaskedBlit}) {
    clear_to_color(__rt_backbuf[0], rttest::kUntouched);
    rt_Graphic *handle = c.nullHandle ? nullptr : g;
    EXPECT_EQ(cyclesOf([&] { entry(handle, c.variant, c.x, c.y, c.xscale, c.yscale, c.dx, c.dxscale); }), c.cycles);
    if (entry == rt_Blit) expectPicture(c.expect, c.variant & 15);
  }
  rt_FreeGraphic(g);
}

constexpr int32_t kHalf = kOne / 2;
const Expectation kNothing = [](int, int) { return Source{}; };

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, BlitTableTest,
    ::testing::Values(
        BlitCase{"DemonstrationBand", 16, 1, 0, 0, 235 * kOne, 20 * kOne, 5 * kOne, 0, 0, 25 + 5 * (15 + 320),
                 [](int c, int r) { return r >= 235 ? at(c / 20, 0) : Source{}; }},
        BlitCase{"UnitAtZero", 16, 16, 0, 0, 0, kOne, kOne, 0, 0, 25 + 16 * 31,
                 [](int c, int r) { return c < 16 && r < 16 ? at(c, r) : Source{}; }},
        BlitCase{"UnitAtHalfAPixel", 16, 16, 0, kHalf, kHalf, kOne, kOne, 0, 0, 25 + 16 * 31,
                 [](int c, int r) { return c < 16 && r < 16 ? at(c, r) : Source{}; }},
        BlitCase{"UnitJustPastHalfAPixel", 16, 16, 0, kHalf + 1, kHalf + 1, kOne, kOne, 0, 0, 25 + 16 * 31,
                 [](int c, int r) { return in(c, 1, 16) && in(r, 1, 16) ? at(c - 1, r - 1) : Source{}; }},
        BlitCase{"UnitClippedLeftAndTop", 16, 16, 0, -kHalf, -kHalf, kOne, kOne, 0, 0, 25 + 16 * 31,
                 [](int c, int r) { return c < 15 && r < 15 ? at(c + 1, r + 1) : Source{}; }},
        BlitCase{"MirroredAcross", 16, 16, 0, 100 * kOne, 0, -kOne, kOne, 0, 0, 25 + 16 * 31,
                 [](int c, int r) { return in(c, 84, 99) && r < 16 ? at(99 - c, r) : Source{}; }},
        BlitCase{"MirroredDown", 16, 16, 0, 0, 100 * kOne, kOne, -kOne, 0, 0, 25 + 16 * 31,
                 [](int c, int r) { return c < 16 && in(r, 84, 99) ? at(c, 99 - r) : Source{}; }},
        BlitCase{"MirroredBothWays", 16, 16, 0, 50 * kOne, 60 * kOne, -kOne, -kOne, 0, 0, 25 + 16 * 31,
                 [](int c, int r) { return in(c, 34, 49) && in(r, 44, 59) ? at(49 - c, 59 - r) : Source{}; }},
        BlitCase{"HalfHeightShowsOddRows", 16, 4, 0, 0, 0, kOne, kHalf, 0, 0, 25 + 2 * 31,
                 [](int c, int r) { return c < 16 && r < 2 ? at(c, 2 * r + 1) : Source{}; }},
        BlitCase{"TripleWidth", 16, 1, 0, 0, 0, 3 * kOne, kOne, 0, 0, 25 + 15 + 48,
                 [](int c, int r) { return c < 48 && r == 0 ? at(c / 3, 0) : Source{}; }},
        // 64 / 5 pixels is 838860.8 source units, rounded to 838861: five
        // steps reach the next graphic pixel exactly (838860 would not).
        BlitCase{"FiveTimesWithTheStepRoundedUp", 16, 1, 0, kHalf, kHalf, 5 * kOne, kOne, 0, 0, 25 + 15 + 80,
                 [](int c, int r) { return c < 80 && r == 0 ? at(c / 5, 0) : Source{}; }},
        BlitCase{"HalfWidthShowsOddColumns", 16, 1, 0, 0, 0, kHalf, kOne, 0, 0, 25 + 15 + 8,
                 [](int c, int r) { return c < 8 && r == 0 ? at(2 * c + 1, 0) : Source{}; }},
        BlitCase{"ClippedRightButChargedWhole", 16, 1, 0, 310 * kOne, 0, kOne, kOne, 0, 0, 25 + 15 + 16,
                 [](int c, int r) { return c >= 310 && r == 0 ? at(c - 310, 0) : Source{}; }},
        BlitCase{"MirroredClippedLeft", 16, 1, 0, 10 * kOne, 0, -kOne, kOne, 0, 0, 25 + 15 + 16,
                 [](int c, int r) { return c < 10 && r == 0 ? at(9 - c, 0) : Source{}; }},
        BlitCase{"RowsAboveTheScreenCharged", 16, 16, 0, 0, -5 * kOne, kOne, kOne, 0, 0, 25 + 16 * 31,
                 [](int c, int r) { return c < 16 && r < 11 ? at(c, r + 5) : Source{}; }},
        BlitCase{"RowsBelowTheScreenCharged", 16, 16, 0, 0, 235 * kOne, kOne, kOne, 0, 0, 25 + 16 * 31,
                 [](int c, int r) { return c < 16 && r >= 235 ? at(c, r - 235) : Source{}; }},
        BlitCase{"WhollyOffScreenStillCharged", 16, 16, 0, 400 * kOne, -100 * kOne, kOne, kOne, 0, 0, 25 + 16 * 31,
                 kNothing},
        BlitCase{"ZeroWidthChargesRowsOnly", 16, 16, 0, 0, 0, 0, kOne, 0, 0, 25 + 16 * 15, kNothing},
        BlitCase{"ZeroHeightChargesNothing", 16, 16, 0, 0, 0, kOne, 0, 0, 0, 0, kNothing},
        BlitCase{"NullHandleChargesNothing", 16, 16, 0, 0, 0, kOne, kOne, 0, 0, 0, kNothing, true},
        BlitCase{"ShearOneColumnPerRow", 16, 16, 0, 0, 0, kOne, kOne, kOne, 0, 25 + 16 * 31,
                 [](int c, int r) { return r < 16 && in(c - r, 0, 15) ? at(c - r, r) : Source{}; }},
        BlitCase{"WidensOnePixelPerRow", 4, 4, 0, 0, kHalf, kOne, kOne, 0, kOne, 25 + 4 * 15 + 4 + 8 + 12 + 16,
                 [](int c, int r) { return r < 4 && c < 4 * (r + 1) ? at(c / (r + 1), r) : Source{}; }},
        // Mirrored down, the per-row changes run from the bottom edge: the
        // graphic's first row lands one shift short of the anchor.
        BlitCase{"MirroredDownWithShear", 4, 4, 0, 10 * kOne + kHalf, 4 * kOne + kHalf, kOne, -kOne, kOne, 0,
                 25 + 4 * (15 + 4),
                 [](int c, int r) { return r < 4 && in(c, 6 + r, 9 + r) ? at(c - 6 - r, 3 - r) : Source{}; }},
        BlitCase{"VariantTakesTheLowFourBits", 16, 1, 21, 0, 0, kOne, kOne, 0, 0, 25 + 31,
                 [](int c, int r) { return c < 16 && r == 0 ? at(c, 0) : Source{}; }},
        // A scale of a 65536th of a pixel: the step saturates, one source
        // pixel a row and a column.
        BlitCase{"TinyScaleShowsOnePixel", 16, 16, 0, 100 * kOne + kHalf, 50 * kOne + kHalf, 1, 128, 0, 0, 25 + 15 + 1,
                 [](int c, int r) { return c == 100 && r == 50 ? at(0, 0) : Source{}; }},
        BlitCase{"GraphicAtTheLimitsOfPosition", 16, 16, 0, INT32_MIN, INT32_MAX, kOne, kOne, 0, 0, 25 + 16 * 31,
                 kNothing}),
    [](const ::testing::TestParamInfo<BlitCase> &info) { return std::string(info.param.name); });

TEST_F(GraphicsTest, DrawsIntoTheCurrentBackBufferOnly) {
  rt_Graphic *g = uploadPattern(16, 16);
  ASSERT_NE(g, nullptr);
  __rt_bufptr = 1;
  rt_Blit(g, 0, 0, 0, kOne, kOne, 0, 0);
  EXPECT_EQ(__rt_backbuf[1]->line[0][0], rttest::mode1Index(0, 0));
  for (int row = 0; row < rt::kScreenHeight; ++row) {
    for (int col = 0; col < rt::kScreenWidth; ++col) ASSERT_EQ(__rt_backbuf[0]->line[row][col], rttest::kUntouched);
  }
  rt_FreeGraphic(g);
}

// Masked drawing leaves the old pixel wherever the graphic holds its key
// pixel value and is plain drawing everywhere else, in every mode and
// variant, across unit, magnified, reduced and mirrored steps.
TEST_F(GraphicsTest, MaskedLeavesTheKeyPixelValueAndPlainOverwritesIt) {
  uint8_t values[16 * 2];
  for (int i = 0; i < 32; ++i) values[i] = static_cast<uint8_t>((i * 7) & 15);
  constexpr int32_t kKey = 6;
  for (int32_t mode : {0, 1, 2}) {
    rt_Graphic *g = rt_UploadGraphic(mode, values, 1, 16, 2, kKey);
    ASSERT_NE(g, nullptr);
    for (int v = 0; v < 16; ++v) {
      const int old = g->keys[v] ^ 0xFF;  // differs from what the key pixel would draw
      for (int32_t xscale : {kOne, 3 * kOne, kOne / 3, -kOne, -5 * kOne}) {
        BITMAP *plain = create_bitmap(rt::kScreenWidth, rt::kScreenHeight);
        ASSERT_NE(plain, nullptr);
        clear_to_color(__rt_backbuf[0], old);
        rt_Blit(g, v, 100 * kOne, 10 * kOne, xscale, kOne, 0, 0);
        blit(__rt_backbuf[0], plain, 0, 0, 0, 0, rt::kScreenWidth, rt::kScreenHeight);
        clear_to_color(__rt_backbuf[0], old);
        rt_MaskedBlit(g, v, 100 * kOne, 10 * kOne, xscale, kOne, 0, 0);
        int kept = 0;
        int drawn = 0;
        for (int row = 0; row < rt::kScreenHeight; ++row) {
          for (int col = 0; col < rt::kScreenWidth; ++col) {
            const int p = plain->line[row][col];
            const int m = __rt_backbuf[0]->line[row][col];
            if (p == g->keys[v]) {
              ++kept;
              ASSERT_EQ(m, old) << "mode " << mode << " variant " << v << " xscale " << xscale;
            } else {
              drawn += p != old;
              ASSERT_EQ(m, p) << "mode " << mode << " variant " << v << " xscale " << xscale;
            }
          }
        }
        EXPECT_GT(kept, 0);
        EXPECT_GT(drawn, 0);
        destroy_bitmap(plain);
      }
    }
    rt_FreeGraphic(g);
  }
}

// The end position of a 512-pixel side is 2^31, one past the 32-bit range:
// its last column and row must still be drawn, in both directions.
TEST_F(GraphicsTest, A512PixelSideIsDrawnToItsLastPixel) {
  rt_Graphic *wide = uploadPattern(512, 1);
  rt_Graphic *high = uploadPattern(1, 512);
  ASSERT_NE(wide, nullptr);
  ASSERT_NE(high, nullptr);
  struct Case {
    const char *name;
    rt_Graphic *g;
    int32_t x, y, xscale, yscale;
    uint32_t cycles;
    // The graphic pixel at the i-th pixel of the screen's top row (across)
    // or left column (down), or -1 for none.
    std::function<int(int i)> source;
  };
  const Case cases[] = {
      {"WideFromTheRight", wide, -192 * kOne, 0, kOne, kOne, 25 + 15 + 512, [](int i) { return i + 192; }},
      {"WideMirrored", wide, 512 * kOne, 0, -kOne, kOne, 25 + 15 + 512, [](int i) { return 511 - i; }},
      {"WideHalved", wide, 0, 0, kHalf, kOne, 25 + 15 + 256, [](int i) { return i < 256 ? 2 * i + 1 : -1; }},
      {"HighFromTheBottom", high, 0, -272 * kOne, kOne, kOne, 25 + 512 * 16, [](int i) { return i + 272; }},
      {"HighMirrored", high, 0, 512 * kOne, kOne, -kOne, 25 + 512 * 16, [](int i) { return 511 - i; }},
      {"HighHalved", high, 0, 0, kOne, kHalf, 25 + 256 * 16, [](int i) { return i < 256 ? 2 * i + 1 : -1; }},
  };
  for (const Case &c : cases) {
    clear_to_color(__rt_backbuf[0], rttest::kUntouched);
    EXPECT_EQ(cyclesOf([&] { rt_Blit(c.g, 0, c.x, c.y, c.xscale, c.yscale, 0, 0); }), c.cycles) << c.name;
    const bool across = c.g == wide;
    for (int i = 0; i < (across ? rt::kScreenWidth : rt::kScreenHeight); ++i) {
      const int s = c.source(i);
      const int want =
          s < 0 ? rttest::kUntouched : rttest::mode1Index(rttest::patternValue(across ? s : 0, across ? 0 : s), 0);
      ASSERT_EQ(across ? pixel(i, 0) : pixel(0, i), want) << c.name << " pixel " << i;
    }
  }
  rt_FreeGraphic(wide);
  rt_FreeGraphic(high);
}

}  // namespace

namespace {

// What the clock showed each time a row was drawn.
std::vector<uint32_t> cyclesAtRows;

void recordingDrawer(BITMAP *, int32_t, int32_t, int32_t, uint8_t *, const uint8_t *, int32_t) {
  cyclesAtRows.push_back(__rt_TotalCycles);
}

// A rectangle's rows are charged at once only when no frame boundary falls
// among them; one that falls there is reached before the row it belongs
// to, as with every other shape.
TEST_F(GraphicsTest, RowChargesComeBeforeTheirRowsWhereAFrameBoundaryFalls) {
  rt_Graphic *g = uploadPattern(16, 4);
  ASSERT_NE(g, nullptr);
  constexpr uint32_t kRow = 15 + 16;
  struct Case {
    const char *name;
    int32_t before;  // cycles charged in the frame before the blit
    int32_t dx;
    std::vector<uint32_t> expected;  // cycles since the blit began, at each row
  };
  const int32_t lastRowReachesIt = rt::kCyclesPerFrame - 25 - 4 * kRow;
  const Case cases[] = {
      {"quiet rectangle", 0, 0, {25 + 4 * kRow, 25 + 4 * kRow, 25 + 4 * kRow, 25 + 4 * kRow}},
      {"boundary at the last row", lastRowReachesIt, 0, {25 + kRow, 25 + 2 * kRow, 25 + 3 * kRow, 25 + 4 * kRow}},
      {"a boundary just beyond", lastRowReachesIt - 1, 0, {25 + 4 * kRow, 25 + 4 * kRow, 25 + 4 * kRow, 25 + 4 * kRow}},
      {"sheared", 0, kOne, {25 + kRow, 25 + 2 * kRow, 25 + 3 * kRow, 25 + 4 * kRow}},
  };
  for (const Case &c : cases) {
    rttest::resetClock();
    __rt_expendedcycles = c.before;
    __rt_timervar.store(5);  // the frame is late: no wait
    cyclesAtRows.clear();
    __rt_Blit(g, 0, 10 * kOne, 10 * kOne, kOne, kOne, c.dx, 0, recordingDrawer);
    EXPECT_EQ(cyclesAtRows, c.expected) << c.name;
  }
  rt_FreeGraphic(g);
}

}  // namespace
