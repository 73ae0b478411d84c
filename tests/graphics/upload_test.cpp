// Graphic objects: the palette indices stored for each colour mode, pixel
// value and variant; both pixel formats; the key of each variant; the
// budget, the sizes refused and the cycles charged; failed allocations.
#include <gtest/gtest.h>

#include <cerrno>

#include <array>
#include <set>
#include <vector>

#include "tests/graphics/graphics_fixture.h"
#include "tests/support/case_names.h"

namespace {

using rttest::GraphicsTest;

// Passed as the pixel format. The value 2 selects packed nibbles, and the other values tried in
// these tests all read one pixel a byte, so 1 is not special.
constexpr int kOnePixelPerByte = 1;
constexpr int kTwoPixelsPerByte = 2;

// One row holding pixel value i in column i. Uploaded 16 by 1, the column number doubles as the
// pixel value, so reading column p of a variant's bitmap gives the index stored for pixel value p.
std::array<uint8_t, 16> strip() {
  std::array<uint8_t, 16> values{};
  for (int i = 0; i < 16; ++i) values[i] = static_cast<uint8_t>(i);
  return values;
}

// index is the expected bitmap byte: the colour byte built from pixel and variant, XORed with
// 0x0A.
struct ColourCase {
  int32_t mode, pixel, variant;
  int index;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ColourCase to be used when a parameter is printed.
void PrintTo(const ColourCase &c, std::ostream *os) {
  *os << "mode " << c.mode << " pixel " << c.pixel << " variant " << c.variant;
}

class ColourTest : public GraphicsTest, public ::testing::WithParamInterface<ColourCase> {};

// Looks at a single pixel of a single variant, so a failure names the exact combination of mode,
// pixel and variant that went wrong.
TEST_P(ColourTest, StoresThePaletteIndexOfTheColourByte) {
  const ColourCase c = GetParam();
  const auto values = strip();
  rt_Graphic *g = rt_UploadGraphic(c.mode, values.data(), kOnePixelPerByte, 16, 1, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(getpixel(g->bitmaps[c.variant], c.pixel, 0), c.index);
  rt_FreeGraphic(g);
}

// In mode 0, pixel 15 and variant 10 form the byte 0xFA, stored as 0xFA ^ 0x0A = 0xF0. In mode 1,
// pixel 3 and variant 5 form 0x53, stored as 0x59. In mode 2, pixel bits 3 to 0 go to byte bits 7,
// 6, 3 and 1 or a reordering within them, and variant bits to 5, 4, 2 and 0: pixel 15 alone gives
// 0xCA, stored as 0xC0.
INSTANTIATE_TEST_SUITE_P(Modes, ColourTest,
                         ::testing::Values(
                             // mode 0: the pixel is the luminance, the variant the two chroma fields
                             ColourCase{0, 15, 10, 0xF0}, ColourCase{0, 0, 0, 0x0A}, ColourCase{0, 3, 12, 0x36},
                             ColourCase{0, 8, 5, 0x8F},
                             // mode 1 (and every mode but 0 and 2): the variant is the luminance
                             ColourCase{1, 3, 5, 0x59}, ColourCase{1, 0, 0, 0x0A}, ColourCase{1, 12, 3, 0x36},
                             ColourCase{3, 3, 5, 0x59}, ColourCase{-7, 3, 5, 0x59}, ColourCase{99, 15, 15, 0xF5},
                             // mode 2: pixel and variant bits interleaved
                             ColourCase{2, 15, 0, 0xC0}, ColourCase{2, 0, 15, 0x3F}, ColourCase{2, 0, 0, 0x0A},
                             ColourCase{2, 5, 10, 0x6C}, ColourCase{2, 10, 5, 0x93}, ColourCase{2, 15, 15, 0xF5}),
                         rttest::PrintedName());

// Sixteen variants of sixteen pixel values make 256 pairs, so a union of 256 indices is possible
// only if no index occurs twice. That makes the mapping one to one in each of the three modes,
// whatever the individual values are.
TEST_F(GraphicsTest, EveryModeGivesEachColourByteOnceAndDistinctIndicesPerVariant) {
  const auto values = strip();
  for (int32_t mode : {0, 1, 2}) {
    rt_Graphic *g = rt_UploadGraphic(mode, values.data(), kOnePixelPerByte, 16, 1, 0);
    ASSERT_NE(g, nullptr);
    std::set<int> all;
    for (int v = 0; v < 16; ++v) {
      std::set<int> variant;
      for (int p = 0; p < 16; ++p) variant.insert(getpixel(g->bitmaps[v], p, 0));
      EXPECT_EQ(variant.size(), 16u) << "mode " << mode << " variant " << v;
      all.insert(variant.begin(), variant.end());
    }
    EXPECT_EQ(all.size(), 256u) << "mode " << mode;
    rt_FreeGraphic(g);
  }
}

// The second row starts on a fresh byte: the F of 0x5F is skipped and 0x67 begins row 1. A reader
// that carried on with the next nibble would put 15 at the start of row 1 instead of 6.
TEST_F(GraphicsTest, TwoPixelsPerByteReadHighNibbleFirstAndSkipTheUnusedNibble) {
  // 5 wide: rows of 3 bytes, the low nibble of each third byte unused.
  const uint8_t packed[] = {0x12, 0x34, 0x5F, 0x67, 0x89, 0xA3};
  rt_Graphic *g = rt_UploadGraphic(1, packed, kTwoPixelsPerByte, 5, 2, 0);
  ASSERT_NE(g, nullptr);
  // A row costs its width halved and rounded up, so 5 wide is 3 bytes and two rows are 6. The same
  // figure is taken from the budget.
  EXPECT_EQ(g->cost, 6);
  EXPECT_EQ(__rt_freememory, rt::kGraphicsMemoryBytes - 6);
  const int expected[2][5] = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}};
  for (int r = 0; r < 2; ++r) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(getpixel(g->bitmaps[0], x, r), expected[r][x] ^ 0x0A) << x << "," << r;
  }
  rt_FreeGraphic(g);

  // 1 wide: one byte a row, its high nibble.
  const uint8_t column[] = {0x9C, 0x4D, 0xE1};
  g = rt_UploadGraphic(1, column, kTwoPixelsPerByte, 1, 3, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->cost, 3);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(getpixel(g->bitmaps[0], 0, r), (column[r] >> 4) ^ 0x0A);
  rt_FreeGraphic(g);
}

// The high nibbles are mostly non-zero so that a reader failing to mask them off is caught: 0x37
// must count as pixel value 7. Rows follow each other without padding, so byte i is column i % 3
// of row i / 3.
TEST_F(GraphicsTest, EveryOtherFormatReadsOnePixelPerByteFromItsLowNibble) {
  const uint8_t bytes[] = {0x37, 0xF0, 0x8A, 0x05, 0xFF, 0x4C};
  for (int32_t format : {0, 1, 3, -1, 255}) {
    rt_Graphic *g = rt_UploadGraphic(1, bytes, format, 3, 2, 0);
    ASSERT_NE(g, nullptr) << "format " << format;
    // Three wide rounds up to 2 bytes a row, so two rows cost 4 although 6 bytes were read.
    EXPECT_EQ(g->cost, 4) << "cost packs two pixels a byte whatever the format";
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(getpixel(g->bitmaps[0], i % 3, i / 3), (bytes[i] & 15) ^ 0x0A) << "format " << format << " pixel " << i;
    }
    rt_FreeGraphic(g);
  }
}

// The odd width would expose a bitmap rounded up to whole packed bytes.
TEST_F(GraphicsTest, EveryVariantIsRenderedAtTheGraphicsSize) {
  rt_Graphic *g = uploadPattern(7, 3);
  ASSERT_NE(g, nullptr);
  std::set<BITMAP *> distinct;
  for (int v = 0; v < 16; ++v) {
    ASSERT_NE(g->bitmaps[v], nullptr);
    EXPECT_EQ(g->bitmaps[v]->w, 7);
    EXPECT_EQ(g->bitmaps[v]->h, 3);
    EXPECT_EQ(bitmap_color_depth(g->bitmaps[v]), 8);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 7; ++x)
        EXPECT_EQ(getpixel(g->bitmaps[v], x, y), rttest::mode1Index(rttest::patternValue(x, y), v));
    }
    // Collecting the pointers shows that no two variants share a bitmap.
    distinct.insert(g->bitmaps[v]);
  }
  EXPECT_EQ(distinct.size(), 16u);
  rt_FreeGraphic(g);
}

// Only the low four bits of the key count: 0x1F acts as 15, and -10, whose low nibble in two's
// complement is 6, acts as 6. The expected index is read back from the bitmap, so keys and pixels
// must go through the same mapping.
TEST_F(GraphicsTest, TheKeyOfEachVariantIsTheIndexItsKeyPixelValueIsStoredAs) {
  const auto values = strip();
  for (int32_t mode : {0, 1, 2}) {
    for (int32_t key : {0, 6, 15, 0x1F, -10}) {
      rt_Graphic *g = rt_UploadGraphic(mode, values.data(), kOnePixelPerByte, 16, 1, key);
      ASSERT_NE(g, nullptr);
      for (int v = 0; v < 16; ++v) {
        EXPECT_EQ(g->keys[v], getpixel(g->bitmaps[v], key & 15, 0))
            << "mode " << mode << " key " << key << " variant " << v;
      }
      rt_FreeGraphic(g);
    }
  }
  // In mode 0 with key 0 the colour byte is the variant itself, so variant 10 has key index 0.
  // Zero is therefore an ordinary key and cannot serve as a mark for no key.
  rt_Graphic *g = rt_UploadGraphic(0, values.data(), kOnePixelPerByte, 16, 1, 0);
  ASSERT_NE(g, nullptr);
  for (int v = 0; v < 16; ++v) EXPECT_EQ(g->keys[v], v ^ 0x0A);
  EXPECT_EQ(g->keys[10], 0);
  rt_FreeGraphic(g);
}

// 512 by 256 pixels at two a byte cost 65536, the whole budget. With nothing left, even a 1 by 1
// graphic, which costs one byte, is refused without a charge, and freeing the large one makes room
// again.
TEST_F(GraphicsTest, TheBudgetHoldsExactlyOne512By256Graphic) {
  const std::vector<uint8_t> pixels(512 * 256, 3);
  rt_Graphic *big = nullptr;
  EXPECT_EQ(cyclesOf([&] { big = rt_UploadGraphic(1, pixels.data(), kOnePixelPerByte, 512, 256, 0); }),
            512u * 256 * 8 + 60);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->cost, 65536);
  EXPECT_EQ(__rt_freememory, 0);

  EXPECT_EQ(cyclesOf([&] { EXPECT_EQ(rt_UploadGraphic(1, pixels.data(), kOnePixelPerByte, 1, 1, 0), nullptr); }), 0u);
  EXPECT_EQ(__rt_freememory, 0);

  EXPECT_EQ(cyclesOf([&] { rt_FreeGraphic(big); }), 1u);
  EXPECT_EQ(__rt_freememory, 65536);

  rt_Graphic *row = rt_UploadGraphic(1, pixels.data(), kOnePixelPerByte, 512, 1, 0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->cost, 256);
  EXPECT_EQ(__rt_freememory, 65536 - 256);
  rt_FreeGraphic(row);
}

// 7 by 4 rounds up to 4 bytes a row and costs 16, over the 12 free; 8 by 3 costs exactly 12 and
// fits, leaving zero. The refusal must leave the budget as it was, or the second upload would fail
// too.
TEST_F(GraphicsTest, AGraphicCostingExactlyTheFreeBytesIsAcceptedOneMoreIsNot) {
  const std::vector<uint8_t> pixels(8 * 3, 1);
  __rt_freememory = 12;
  // Cleared first so that ENOSPC below can only come from the refused upload.
  errno = 0;
  EXPECT_EQ(rt_UploadGraphic(1, pixels.data(), kOnePixelPerByte, 7, 4, 0), nullptr) << "costs 16";
  EXPECT_EQ(errno, ENOSPC) << "the graphics memory is short";
  EXPECT_EQ(__rt_freememory, 12);
  rt_Graphic *g = rt_UploadGraphic(1, pixels.data(), kOnePixelPerByte, 8, 3, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(__rt_freememory, 0);
  rt_FreeGraphic(g);
  EXPECT_EQ(__rt_freememory, 12);
}

struct SizeCase {
  int32_t width, height;
};

void PrintTo(const SizeCase &c, std::ostream *os) { *os << c.width << " x " << c.height; }

class RefusedSizeTest : public GraphicsTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(RefusedSizeTest, IsRefusedWithNothingChargedOrChanged) {
  const SizeCase c = GetParam();
  const std::vector<uint8_t> pixels(600 * 2, 1);
  // A non-null start value, never dereferenced, so the null check below proves that the call
  // returned null.
  rt_Graphic *g = reinterpret_cast<rt_Graphic *>(1);
  EXPECT_EQ(cyclesOf([&] { g = rt_UploadGraphic(1, pixels.data(), kOnePixelPerByte, c.width, c.height, 0); }), 0u);
  EXPECT_EQ(g, nullptr);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(__rt_freememory, rt::kGraphicsMemoryBytes);
  // The fixture resets this count after making its back buffers, so zero means the size was
  // rejected before any bitmap was made.
  EXPECT_EQ(allegrodouble::bitmapsCreated, 0);
}

// Each side must lie in 1 to 512 on its own; 513 is the first size too large. Testing only the
// product would let -1 by -1 through, since it multiplies to 1, and the INT32 extremes would
// overflow it.
INSTANTIATE_TEST_SUITE_P(Sizes, RefusedSizeTest,
                         ::testing::Values(SizeCase{0, 1}, SizeCase{1, 0}, SizeCase{-1, 2}, SizeCase{2, -1},
                                           SizeCase{0, 0}, SizeCase{-1, -1}, SizeCase{513, 1}, SizeCase{1, 513},
                                           SizeCase{INT32_MIN, 1}, SizeCase{INT32_MAX, 1}, SizeCase{1, INT32_MAX},
                                           SizeCase{INT32_MIN, INT32_MIN}),
                         rttest::PrintedName());

// 16 pixels at 8 cycles plus 60 make 188. The packed 3 by 7 graphic is charged for its 21 pixels,
// 228 cycles, not for the 14 bytes it reads, so the format does not change the price.
TEST_F(GraphicsTest, UploadChargesEightCyclesAPixelPlusSixtyAfterTheWork) {
  const auto values = strip();
  rt_Graphic *g = nullptr;
  EXPECT_EQ(cyclesOf([&] { g = rt_UploadGraphic(1, values.data(), kOnePixelPerByte, 16, 1, 0); }), 188u);
  EXPECT_EQ(cyclesOf([&] { rt_FreeGraphic(g); }), 1u);
  EXPECT_EQ(cyclesOf([&] { g = rt_UploadGraphic(2, values.data(), kTwoPixelsPerByte, 3, 7, 0); }), 3u * 7 * 8 + 60);
  rt_FreeGraphic(g);
}

// The budget is set to something other than its full size so that a call which refilled it would
// show.
TEST_F(GraphicsTest, FreeingNullChargesAndChangesNothing) {
  __rt_freememory = 1234;
  EXPECT_EQ(cyclesOf([] { rt_FreeGraphic(nullptr); }), 0u);
  EXPECT_EQ(__rt_freememory, 1234);
}

// 9 by 5 costs 5 bytes a row, 25 in all, and 16 by 1 costs 8. Each graphic owns 16 bitmaps, so
// freeing the first must destroy 16 and return 25 while the second keeps its own.
TEST_F(GraphicsTest, FreeingDestroysEveryBitmapAndReturnsTheCost) {
  rt_Graphic *a = uploadPattern(9, 5);
  rt_Graphic *b = uploadPattern(16, 1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(__rt_freememory, rt::kGraphicsMemoryBytes - 25 - 8);
  EXPECT_EQ(allegrodouble::bitmapsCreated, 32);
  rt_FreeGraphic(a);
  EXPECT_EQ(__rt_freememory, rt::kGraphicsMemoryBytes - 8);
  EXPECT_EQ(allegrodouble::bitmapsDestroyed, 16);
  rt_FreeGraphic(b);
  EXPECT_EQ(__rt_freememory, rt::kGraphicsMemoryBytes);
  EXPECT_EQ(allegrodouble::bitmapsDestroyed, 32);
}

// The number is the zero-based creation that fails, so it is also how many bitmaps were made
// before it: 0 has nothing to undo, 15 has all but the last variant.
TEST_F(GraphicsTest, AFailedBitmapUndoesTheUploadWithNothingCharged) {
  const auto values = strip();
  for (int failing : {0, 1, 7, 15}) {
    // The counts add up across calls, so they are cleared for each round before the next failure
    // is armed.
    allegrodouble::reset();
    allegrodouble::failBitmapCreation(failing);
    rt_Graphic *g = reinterpret_cast<rt_Graphic *>(1);
    EXPECT_EQ(cyclesOf([&] { g = rt_UploadGraphic(1, values.data(), kOnePixelPerByte, 16, 1, 0); }), 0u);
    EXPECT_EQ(g, nullptr) << "creation " << failing << " failed";
    EXPECT_EQ(errno, ENOMEM) << "the host's memory is short";
    EXPECT_EQ(allegrodouble::bitmapsCreated, failing);
    EXPECT_EQ(allegrodouble::bitmapsDestroyed, failing) << "every bitmap made is destroyed again";
    EXPECT_EQ(__rt_freememory, rt::kGraphicsMemoryBytes);
  }
}

}  // namespace
