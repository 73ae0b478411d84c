// The kit at the ends of its arguments' ranges: text, rectangles and cells
// drawn at random positions from the screen out to the ends of int (and
// scales, sizes and texts at and past their limits) draw exactly what a
// model in 64 bits says, or nothing, and charge what they draw; every
// measure is exact or -1. Run in the sanitized build too, where an
// overflow inside the kit stops the test.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/kit/kit_fixture.h"

namespace {

using kittest::KitTest;

constexpr uint8_t kInk = RT_TINTED(6, RT_TINT_RED);
constexpr int kTrials = 400;

class Extremes : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    // The font and the rectangle's graphic uploaded first: the calls below
    // charge only their drawing.
    rtk_DrawText("A", 0, 0, 1, kInk);
    rtk_FillRect(0, 0, 1, 1, kInk);
  }

  // A position: on the screen or near it, near the limits of 16.16 or of
  // int, or anywhere in int.
  int position(int span) {
    const int64_t ends[] = {INT_MIN, INT_MAX, -(1 << 24), 1 << 24, -32768, 32767, 0, span};
    std::uniform_int_distribution<int> kind(0, 3), near(-400, 400), any(INT_MIN, INT_MAX);
    std::uniform_int_distribution<size_t> end(0, std::size(ends) - 1);
    switch (kind(random)) {
      case 0:
      case 1:
        return near(random);
      case 2: {
        const int64_t at = ends[end(random)] + near(random);
        return static_cast<int>(std::clamp<int64_t>(at, INT_MIN, INT_MAX));
      }
      default:
        return any(random);
    }
  }

  // The screen as the model draws it: `paint` called with each pixel in
  // 64 bits, kept where it lies on the screen.
  template <typename F>
  static std::vector<uint8_t> model(F paint) {
    std::vector<uint8_t> screen(kittest::kW * kittest::kH, kittest::kGround);
    paint([&](int64_t x, int64_t y, uint8_t c) {
      if (x >= 0 && x < kittest::kW && y >= 0 && y < kittest::kH) screen[y * kittest::kW + x] = c;
    });
    return screen;
  }

  // The glyphs' ink at scale 1, read from the kit itself at a plain place.
  static std::map<char, std::vector<std::pair<int, int>>> glyphs(const std::string &chars) {
    std::map<char, std::vector<std::pair<int, int>>> ink;
    for (char c : chars) {
      fill(kittest::kGround);
      const char text[] = {c, 0};
      rtk_DrawText(text, 100, 100, 1, kInk);
      ink[c];  // a space has none
      for (auto [x, y] : pixelsOf(kInk)) ink[c].emplace_back(x - 100, y - 100);
    }
    return ink;
  }

  std::mt19937 random{20270105};
};

TEST_F(Extremes, TextDrawsWhereItsPositionSaysAndChargesItsGlyphsOnTheScreen) {
  const std::string alphabet = "AMW1. \n";
  const auto ink = glyphs(alphabet);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1), length(1, 12);
  std::uniform_int_distribution<int> small(1, 4), large(1, 64);
  for (int trial = 0; trial < kTrials; ++trial) {
    std::string text;
    for (size_t n = length(random); n > 0; --n) text += alphabet[pick(random)];
    const int scale = trial % 4 ? small(random) : large(random);
    const int x = position(kittest::kW), y = position(kittest::kH);
    SCOPED_TRACE(testing::Message() << "\"" << text << "\" at " << x << ", " << y << " scale " << scale);
    int64_t glyphsCharged = 0;
    const auto want = model([&](auto put) {
      int64_t cx = x, cy = y;
      for (char c : text) {
        if (c == '\n') {
          cx = x;
          cy += RTK_LINE_ADVANCE * scale;
          continue;
        }
        const bool reaches =
            cx > -RTK_GLYPH_WIDTH * scale && cx < kittest::kW && cy > -RTK_GLYPH_HEIGHT * scale && cy < kittest::kH;
        if (c != ' ' && reaches) glyphsCharged++;
        for (auto [gx, gy] : ink.at(c))
          for (int sy = 0; sy < scale; ++sy)
            for (int sx = 0; sx < scale; ++sx) put(cx + gx * scale + sx, cy + gy * scale + sy, kInk);
        cx += RTK_CHAR_ADVANCE * scale;
      }
    });
    fill(kittest::kGround);
    int result = 0;
    const uint32_t charged = cycles([&] { result = rtk_DrawText(text.c_str(), x, y, scale, kInk); });
    ASSERT_EQ(picture(), want);
    const int64_t cost = glyphsCharged * RT_BLIT_COST(RTK_GLYPH_WIDTH * scale, RTK_GLYPH_HEIGHT * scale);
    ASSERT_EQ(charged, cost);
    ASSERT_EQ(result, cost);
  }
}

TEST_F(Extremes, ScalesOutsideTheRangeDrawNothingAndMeasureMinusOne) {
  for (int scale : {INT_MIN, -5, -1, 0, 65, INT_MAX}) {
    SCOPED_TRACE(scale);
    fill(kittest::kGround);
    EXPECT_EQ(cycles([&] { EXPECT_EQ(rtk_DrawText("AB", 10, 10, scale, kInk), 0); }), 0u);
    EXPECT_TRUE(pixelsOf(kInk).empty());
    EXPECT_EQ(rtk_TextWidth("AB", scale), -1);
    EXPECT_EQ(rtk_TextHeight("AB", scale), -1);
  }
}

struct Measured {
  const char *what;
  std::string text;
  int scale, width, height;
};

// Texts whose measures reach past what an int holds, and just within it.
TEST(ExtremeMeasures, AreExactOrMinusOne) {
  const int64_t mostChars = (int64_t{INT_MAX} / 64 + 1) / RTK_CHAR_ADVANCE;  // the widest line at scale 64
  const int64_t mostBreaks = (int64_t{INT_MAX} / 64 - RTK_GLYPH_HEIGHT) / RTK_LINE_ADVANCE;
  const Measured cases[] = {
      {"50 MiB on a line at scale 64", std::string(50 << 20, 'A'), 64, -1, 7 * 64},
      {"50 MiB on a line at scale 1", std::string(50 << 20, 'A'), 1, (50 << 20) * 6 - 1, 7},
      {"the widest line that fits at scale 64", std::string(mostChars, 'A'), 64,
       static_cast<int>((mostChars * 6 - 1) * 64), 7 * 64},
      {"one character more", std::string(mostChars + 1, 'A'), 64, -1, 7 * 64},
      {"25 M lines at scale 64", std::string(25 << 20, '\n'), 64, 0, -1},
      {"the most lines that fit at scale 64", std::string(mostBreaks, '\n'), 64, 0,
       static_cast<int>((mostBreaks * 9 + 7) * 64)},
      {"one line more", std::string(mostBreaks + 1, '\n'), 64, 0, -1},
  };
  for (const Measured &m : cases) {
    SCOPED_TRACE(m.what);
    EXPECT_EQ(rtk_TextWidth(m.text.c_str(), m.scale), m.width);
    EXPECT_EQ(rtk_TextHeight(m.text.c_str(), m.scale), m.height);
  }
}

TEST_F(Extremes, RectanglesDrawTheirPixelsOnTheScreenAndChargeThem) {
  std::uniform_int_distribution<int> size(-2, 400), any(INT_MIN, INT_MAX);
  // What rtk_FillRect charges for a rectangle: its part on the screen.
  const auto fillCost = [](int64_t x, int64_t y, int64_t w, int64_t h) -> int64_t {
    const int64_t across = std::min<int64_t>(x + w, kittest::kW) - std::max<int64_t>(x, 0);
    const int64_t down = std::min<int64_t>(y + h, kittest::kH) - std::max<int64_t>(y, 0);
    return w < 1 || h < 1 || across < 1 || down < 1 ? 0 : RT_BLIT_COST(across, down);
  };
  for (int trial = 0; trial < kTrials; ++trial) {
    const bool outline = trial % 2;
    const int x = position(kittest::kW), y = position(kittest::kH);
    const int w = trial % 5 ? size(random) : any(random), h = trial % 7 ? size(random) : any(random);
    SCOPED_TRACE(testing::Message() << (outline ? "outline " : "fill ") << x << ", " << y << " " << w << " x " << h);
    const auto want = model([&](auto put) {
      const int64_t left = std::max<int64_t>(x, -1), right = std::min<int64_t>(int64_t{x} + w, kittest::kW + 1);
      const int64_t top = std::max<int64_t>(y, -1), bottom = std::min<int64_t>(int64_t{y} + h, kittest::kH + 1);
      for (int64_t py = top; py < bottom; ++py)
        for (int64_t px = left; px < right; ++px) {
          const bool border = px == x || py == y || px == int64_t{x} + w - 1 || py == int64_t{y} + h - 1;
          if (!outline || border) put(px, py, kInk);
        }
    });
    int64_t cost = fillCost(x, y, w, h);
    if (outline && w >= 1 && h >= 1) {
      const int64_t right = int64_t{x} + w - 1, bottom = int64_t{y} + h - 1;
      cost = fillCost(x, y, w, 1);
      if (h > 1) cost += fillCost(x, bottom, w, 1) + fillCost(x, y + int64_t{1}, 1, h - 2);
      if (h > 1 && w > 1) cost += fillCost(right, y + int64_t{1}, 1, h - 2);
    }
    fill(kittest::kGround);
    const uint32_t charged =
        cycles([&] { outline ? rtk_OutlineRect(x, y, w, h, kInk) : rtk_FillRect(x, y, w, h, kInk); });
    ASSERT_EQ(picture(), want);
    ASSERT_EQ(charged, cost);
  }
}

// A sheet of two 5 x 3 cells; pixel (x, y) of cell n is n + 1 + x, but
// for the key, 0, at (1, 1).
constexpr int kCellW = 5, kCellH = 3, kVariant = 9;
int cellPixel(int n, int x, int y) { return x == 1 && y == 1 ? 0 : n + 1 + x; }

class ExtremeCells : public Extremes {
 protected:
  void SetUp() override {
    Extremes::SetUp();
    std::vector<uint8_t> map(2 * kCellW * kCellH);
    for (int y = 0; y < kCellH; ++y)
      for (int x = 0; x < 2 * kCellW; ++x)
        map[y * 2 * kCellW + x] = static_cast<uint8_t>(cellPixel(x / kCellW, x % kCellW, y));
    sheet = rtk_UploadSheet(RT_MODE_LUMINANCE, map.data(), RT_FORMAT_BYTE, 2 * kCellW, kCellH, 0, kCellW, kCellH);
    ASSERT_NE(sheet, nullptr);
  }
  void TearDown() override {
    rtk_FreeSheet(sheet);
    Extremes::TearDown();
  }
  // Cell n's pixels, each `scale` x `scale`, from (x, y), mirrored as asked.
  static auto cellAt(int n, int64_t x, int64_t y, int64_t scale, bool mirrorX, bool mirrorY) {
    return model([&](auto put) {
      for (int cy = 0; cy < kCellH; ++cy)
        for (int cx = 0; cx < kCellW; ++cx) {
          const int p = cellPixel(n, mirrorX ? kCellW - 1 - cx : cx, mirrorY ? kCellH - 1 - cy : cy);
          if (p == 0) continue;
          for (int64_t sy = 0; sy < scale; ++sy)
            for (int64_t sx = 0; sx < scale; ++sx)
              put(x + cx * scale + sx, y + cy * scale + sy, static_cast<uint8_t>(p << 4 | kVariant));
        }
    });
  }
  rtk_Sheet *sheet = nullptr;
};

TEST_F(ExtremeCells, ACellDrawsWhereItsCornerSaysAndChargesItsBlit) {
  for (int trial = 0; trial < kTrials; ++trial) {
    const int n = trial % 2, x = position(kittest::kW), y = position(kittest::kH);
    SCOPED_TRACE(testing::Message() << "cell " << n << " at " << x << ", " << y);
    fill(kittest::kGround);
    const uint32_t charged = cycles([&] { rtk_DrawCell(sheet, n, kVariant, x, y); });
    ASSERT_EQ(picture(), cellAt(n, x, y, 1, false, false));
    ASSERT_EQ(charged, static_cast<uint32_t>(RT_BLIT_COST(kCellW, kCellH)));
  }
}

// In 16.16, at whole pixels and whole scales: what is drawn is the cell,
// mirrored as asked, from the corner given; where a mirrored side's far
// edge lies beyond what 16.16 holds, nothing.
TEST_F(ExtremeCells, AScaledCellDrawsFromItsCornerOrNothing) {
  std::uniform_int_distribution<int> pixels(-32768, 32767), scales(1, 8), huge(1, INT32_MAX);
  for (int trial = 0; trial < kTrials; ++trial) {
    const int flags = trial % 4;
    const int64_t px = trial % 3 ? position(kittest::kW) % 32768 : pixels(random);
    const int64_t py = trial % 5 ? position(kittest::kH) % 32768 : pixels(random);
    const bool whole = trial % 6;
    const int32_t scale = whole ? RT_FIX(scales(random)) : huge(random);
    SCOPED_TRACE(testing::Message() << "at " << px << ", " << py << " scale " << scale << " flags " << flags);
    fill(kittest::kGround);
    const bool mirrorX = flags & RTK_MIRROR_X, mirrorY = flags & RTK_MIRROR_Y;
    const int64_t farX = px * RT_FIX_ONE + (mirrorX ? int64_t{scale} * kCellW : 0);
    const int64_t farY = py * RT_FIX_ONE + (mirrorY ? int64_t{scale} * kCellH : 0);
    const uint32_t charged = cycles([&] {
      rtk_DrawCellEx(sheet, trial % 2, kVariant, static_cast<int32_t>(px * RT_FIX_ONE),
                     static_cast<int32_t>(py * RT_FIX_ONE), scale, flags);
    });
    if (farX > INT32_MAX || farY > INT32_MAX) {
      ASSERT_EQ(charged, 0u);
      ASSERT_TRUE(pixelsOf(kittest::kGround).size() == static_cast<size_t>(kittest::kW * kittest::kH));
    } else if (whole) {
      ASSERT_EQ(picture(), cellAt(trial % 2, px, py, scale / RT_FIX_ONE, mirrorX, mirrorY));
    }
  }
}

}  // namespace
