// The kit's text: the font uploaded once a tint at its first use, glyphs
// inked in the colour over what was there, scaled, lines broken, every
// glyph its own, measures that match what is drawn, and the charges.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/kit/kit_fixture.h"
#include "tests/support/case_names.h"

namespace {

using kittest::KitTest;
using Pixels = std::vector<std::pair<int, int>>;

// Tests find the ink by looking for exactly this colour byte.
constexpr uint8_t kRed = RT_TINTED(6, RT_TINT_RED);
// The charge for one glyph at scale 1. It goes by the glyph's 5 x 7 cell, however few of those
// pixels are inked.
const uint32_t kGlyph = RT_BLIT_COST(RTK_GLYPH_WIDTH, RTK_GLYPH_HEIGHT);

class TextTest : public KitTest {
 protected:
  // The inked pixels of `text` drawn alone at (x, y), relative to (x, y).
  Pixels inkOf(const char *text, int scale = 1, int x = 40, int y = 40) {
    fill(kittest::kGround);
    rtk_DrawText(text, x, y, scale, kRed);
    Pixels ink = pixelsOf(kRed);
    for (auto &p : ink) p = {p.first - x, p.second - y};
    return ink;
  }
};

TEST_F(TextTest, TheFontIsUploadedOnceForEachTintAtItsFirstUse) {
  const int32_t free = __rt_freememory;
  uint32_t charged = 0;
  int result = 0;
  charged = cycles([&] { result = rtk_DrawText("HI", 10, 10, 1, kRed); });
  EXPECT_EQ(charged, RTK_FONT_UPLOAD_CYCLES + 2 * kGlyph);
  EXPECT_EQ(result, static_cast<int>(charged)) << "the result is what it charged";
  EXPECT_EQ(__rt_freememory, free - RTK_FONT_BYTES);
  // One upload serves all luminances of a tint, so only the tint decides whether the font must go
  // up again.
  charged = cycles([&] { result = rtk_DrawText("HI", 10, 30, 1, RT_TINTED(5, RT_TINT_RED)); });
  EXPECT_EQ(charged, 2 * kGlyph) << "the same tint at another luminance: no upload";
  EXPECT_EQ(result, static_cast<int>(charged));
  charged = cycles([&] { result = rtk_DrawText("HI", 10, 50, 1, RT_TINTED(15, RT_TINT_GREY)); });
  EXPECT_EQ(charged, RTK_FONT_UPLOAD_CYCLES + 2 * kGlyph) << "another tint: its own upload";
  EXPECT_EQ(__rt_freememory, free - 2 * RTK_FONT_BYTES);
  rtk_Close();
  EXPECT_EQ(__rt_freememory, free) << "rtk_Close gives the font's memory back";
}

TEST_F(TextTest, GlyphsAreInkedInTheColourOverWhatWasThere) {
  rtk_DrawText("A", 10, 20, 1, kRed);
  const Pixels ink = pixelsOf(kRed);
  ASSERT_FALSE(ink.empty());
  for (const auto &[x, y] : ink) {
    EXPECT_TRUE(x >= 10 && x < 10 + RTK_GLYPH_WIDTH && y >= 20 && y < 20 + RTK_GLYPH_HEIGHT)
        << x << ", " << y << " lies outside the glyph's cell";
  }
  const std::vector<uint8_t> shown = picture();
  // Ground pixels and inked ones together make up the whole screen, so no pixel has a third value.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), kittest::kGround) + static_cast<long>(ink.size()),
            static_cast<long>(shown.size()))
      << "every other pixel as it was";
}

TEST_F(TextTest, AScaleDrawsEachFontPixelAsASquare) {
  // Compared as sets, because `want` is built square by square and not in the order in which
  // pixels are listed from the screen. Font pixel (2, 1), for example, covers columns 6 to 8 and
  // rows 3 to 5.
  const Pixels one = inkOf("W", 1), three = inkOf("W", 3);
  std::set<std::pair<int, int>> want;
  for (const auto &[x, y] : one)
    for (int dy = 0; dy < 3; ++dy)
      for (int dx = 0; dx < 3; ++dx) want.insert({3 * x + dx, 3 * y + dy});
  const std::set<std::pair<int, int>> drawn(three.begin(), three.end());
  EXPECT_EQ(drawn, want);
  // A single blit of the enlarged 15 x 21 cell, not one for each font pixel.
  EXPECT_EQ(cycles([] { rtk_DrawText("W", 0, 0, 3, kRed); }), (RT_BLIT_COST(15u, 21u)));
}

TEST_F(TextTest, EveryCharacterHasAGlyphOfItsOwn) {
  std::set<Pixels> seen;
  // '!' to '~' is 94 characters; without the 26 small letters, which share the capitals' glyphs,
  // 68 are left. The space is not in the range because it inks nothing.
  for (int c = '!'; c <= '~'; ++c) {
    if (c >= 'a' && c <= 'z') continue;
    const char text[2] = {static_cast<char>(c), 0};
    const Pixels ink = inkOf(text);
    EXPECT_FALSE(ink.empty()) << "'" << text << "' draws nothing";
    // `second` is false when the same picture is already in the set, that is, when two characters
    // look alike.
    const bool unlike = seen.insert(ink).second;
    EXPECT_TRUE(unlike) << "'" << text << "' looks like another character";
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(RTK_FONT_GLYPHS));
}

TEST_F(TextTest, SmallLettersAreCapitalsAndWhatTheFontLacksIsAQuestionMark) {
  EXPECT_EQ(inkOf("g"), inkOf("G"));
  EXPECT_EQ(inkOf("\x01"), inkOf("?"));
  // Where char is signed this byte is negative, so it must not be used as it is to index the font.
  EXPECT_EQ(inkOf("\xE9"), inkOf("?")) << "a byte above 127";
  EXPECT_EQ(inkOf("\t"), inkOf("?"));
}

TEST_F(TextTest, SpacesAndLineBreaksMoveOnAndCostNothing) {
  // Done first so that its charge does not fall into the measurement on the next line.
  rtk_DrawText("A", 0, 0, 1, kRed);  // the upload
  EXPECT_EQ(cycles([] { rtk_DrawText(" \n \n", 10, 10, 1, kRed); }), 0u);
  // B is drawn alone where the full text should put it: two spaces to the right and one line down,
  // at scale 2 an offset of 24 and 18 pixels. inkOf makes its ink relative to B's own corner, so
  // the next line adds the offset again.
  Pixels b = inkOf("B", 2, 40 + 2 * 2 * RTK_CHAR_ADVANCE, 40 + 2 * RTK_LINE_ADVANCE);
  for (auto &p : b) p = {p.first + 2 * 2 * RTK_CHAR_ADVANCE, p.second + 2 * RTK_LINE_ADVANCE};
  Pixels both = inkOf("A\n  B", 2);
  const Pixels a = inkOf("A", 2);
  Pixels want = a;
  want.insert(want.end(), b.begin(), b.end());
  // pixelsOf lists pixels row by row, while pairs compare x first; the sort by y and then x brings
  // `want` into the listed order.
  std::sort(want.begin(), want.end(),
            [](auto &p, auto &q) { return std::make_pair(p.second, p.first) < std::make_pair(q.second, q.first); });
  EXPECT_EQ(both, want) << "the line after a break starts at x again, RTK_LINE_ADVANCE lower";
}

TEST_F(TextTest, GlyphsOffTheScreenCostNothingAndThoseAcrossItsEdgeAreClipped) {
  // This call also uploads the font, so the charges measured below are for glyphs alone.
  Pixels corner = inkOf("M");
  corner.erase(std::remove_if(corner.begin(), corner.end(), [](auto &p) { return p.first >= 3 || p.second >= 3; }),
               corner.end());
  fill(kittest::kGround);
  // The first four places are the nearest that are wholly off each side: at x = -5 the glyph's
  // last column is -1. The last two lie near the ends of int, where adding a glyph's size or
  // advance must not wrap round into the screen.
  for (const auto &[x, y] : std::vector<std::pair<int, int>>{{-RTK_GLYPH_WIDTH, 10},
                                                             {RT_SCREEN_WIDTH, 10},
                                                             {10, -RTK_GLYPH_HEIGHT},
                                                             {10, RT_SCREEN_HEIGHT},
                                                             {INT_MIN, INT_MIN},
                                                             {INT_MAX - 100, 10}}) {
    // The bindings are copied into the lambda by name because C++17 does not let a lambda capture
    // structured bindings directly.
    EXPECT_EQ(cycles([&, x = x, y = y] { rtk_DrawText("M", x, y, 1, kRed); }), 0u) << x << ", " << y;
  }
  EXPECT_TRUE(pixelsOf(kRed).empty());
  // The first M shows 3 x 3 pixels but is charged as a whole glyph. The second starts 6 pixels
  // further on, 3 past the edge, and is free.
  EXPECT_EQ(cycles([] { rtk_DrawText("MM", RT_SCREEN_WIDTH - 3, RT_SCREEN_HEIGHT - 3, 1, kRed); }), kGlyph)
      << "the first glyph reaches the screen, the second does not";
  EXPECT_EQ(pixelsOf(kRed).size(), corner.size()) << "M's top-left 3 x 3 corner";
}

// No font has been uploaded yet in this test, so the zero charges and the full memory also show
// that the arguments are checked before the upload.
TEST_F(TextTest, MisusesDrawAndChargeNothing) {
  EXPECT_EQ(cycles([] { rtk_DrawText(nullptr, 0, 0, 1, kRed); }), 0u);
  EXPECT_EQ(cycles([] { rtk_DrawText("A", 0, 0, 0, kRed); }), 0u);
  EXPECT_EQ(cycles([] { rtk_DrawText("A", 0, 0, 65, kRed); }), 0u);
  EXPECT_EQ(cycles([] { rtk_DrawText("A", 0, 0, -1, kRed); }), 0u);
  EXPECT_TRUE(pixelsOf(kRed).empty());
  EXPECT_EQ(__rt_freememory, rt::kGraphicsMemoryBytes) << "and upload nothing";
}

TEST_F(TextTest, AfterTheLibrarysExitNothingIsDrawnOrCharged) {
  // With the font already up, the zero charge after rt_Exit cannot come from a failed upload.
  rtk_DrawText("A", 0, 0, 1, kRed);
  rt_Exit();
  // Starts at -1, so the 0 checked below has to come from the call.
  int result = -1;
  EXPECT_EQ(cycles([&] { result = rtk_DrawText("HELLO", 10, 10, 1, kRed); }), 0u);
  EXPECT_EQ(result, 0) << "with the font still uploaded";
}

TEST_F(TextTest, WithoutRoomForTheFontNothingIsDrawnAndNothingKept) {
  // Leave less than the font needs.
  std::vector<rt_Graphic *> filler;
  std::vector<uint8_t> big(512 * 512, 1);
  while (__rt_freememory >= 1024) filler.push_back(rt_UploadGraphic(0, big.data(), 1, 8, 256, 0));
  const int32_t free = __rt_freememory;
  int result = 0;
  const uint32_t charged = cycles([&] { result = rtk_DrawText("A", 10, 10, 1, kRed); });
  EXPECT_EQ(result, static_cast<int>(charged));
  // A glyph takes (5 + 1) / 2 * 7 = 21 bytes, and the division counts the whole glyphs that go
  // into what is free.
  const int fitted = free / ((RTK_GLYPH_WIDTH + 1) / 2 * RTK_GLYPH_HEIGHT);
  // Each glyph that went up costs its share of the font's upload and 1 cycle to be freed; the one
  // that failed costs nothing.
  EXPECT_EQ(charged, fitted * (RTK_FONT_UPLOAD_CYCLES / RTK_FONT_GLYPHS) + fitted)
      << "the glyphs that fitted, then freed again at 1 cycle each";
  EXPECT_EQ(__rt_freememory, free);
  EXPECT_TRUE(pixelsOf(kRed).empty());
  for (rt_Graphic *g : filler) rt_FreeGraphic(g);
  // A failed upload must not be remembered as done or as hopeless: the same call is expected to
  // work once the fillers are gone.
  rtk_DrawText("A", 10, 10, 1, kRed);
  EXPECT_FALSE(pixelsOf(kRed).empty()) << "with room again, the next call uploads and draws";
}

struct Measure {
  const char *text;
  int scale, width, height;
};

// Line breaks are spelt out so that a case prints on one line: "AB\nCDE" gives "text A B newline C
// D E scale 1".
void PrintTo(const Measure &m, std::ostream *os) {
  *os << "text ";
  for (const char *c = m.text; *c; ++c) *os << (*c == '\n' ? std::string("newline ") : std::string(1, *c) + " ");
  *os << "scale " << m.scale;
}

// Takes no KitTest, since measuring neither draws nor uploads.
class MeasureTest : public ::testing::TestWithParam<Measure> {};

TEST_P(MeasureTest, WidthAndHeight) {
  const Measure &m = GetParam();
  EXPECT_EQ(rtk_TextWidth(m.text, m.scale), m.width);
  EXPECT_EQ(rtk_TextHeight(m.text, m.scale), m.height);
}

// A character is 5 wide and the next starts 6 on; a line is 7 high and the next starts 9 down. So
// "AB" at scale 2 is (6 + 5) * 2 = 22 wide, and "AB\nCDE" is as wide as its longer line, 17, and 9
// + 7 = 16 high. A space counts like any glyph, and a break at the end still opens a line, so
// "\n\n" is 25 high. Only the empty text has no height.
INSTANTIATE_TEST_SUITE_P(Texts, MeasureTest,
                         ::testing::Values(Measure{"", 1, 0, 0}, Measure{"A", 1, 5, 7}, Measure{"AB", 2, 22, 14},
                                           Measure{"AB\nCDE", 1, 17, 16}, Measure{"A\n", 1, 5, 16},
                                           Measure{"\n\n", 1, 0, 25}, Measure{" ", 3, 15, 21}),
                         rttest::PrintedName());

TEST(MeasureOfNothing, IsNothing) {
  EXPECT_EQ(rtk_TextWidth(nullptr, 1), 0);
  EXPECT_EQ(rtk_TextHeight(nullptr, 1), 0);
}

// M inks every column and row of its cell: what it draws spans exactly the
// measures.
TEST_F(TextTest, TheMeasuresAreWhatIsDrawn) {
  // The widest line is the first and the lowest the last, so the two bounds come from different
  // lines: (12 + 5) * 2 = 34 across and (18 + 7) * 2 = 50 down.
  const char *text = "MMM\nM\nMM";
  const Pixels ink = inkOf(text, 2, 0, 0);
  int right = 0, bottom = 0;
  for (const auto &[x, y] : ink) {
    // Positions count from 0, so the extent is one more than the furthest inked pixel.
    right = std::max(right, x + 1);
    bottom = std::max(bottom, y + 1);
  }
  EXPECT_EQ(right, rtk_TextWidth(text, 2));
  EXPECT_EQ(bottom, rtk_TextHeight(text, 2));
}

}  // namespace
