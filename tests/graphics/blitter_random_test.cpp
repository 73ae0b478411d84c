// The blitter against a reference drawer over many random calls: ordinary
// arguments (which take the fast paths: whole runs of one source pixel per
// column, magnified and reduced spans, masked runs), then extreme ones
// (positions, scales and per-row changes far outside the screen, the
// largest and smallest scales) on graphics up to 512 x 512, with guard bytes
// around the back buffer that must stay untouched. The sanitized build runs
// the same calls under AddressSanitizer and UndefinedBehaviorSanitizer.
//
// The reference follows the drawing rules pixel by pixel in exact 128-bit
// arithmetic: no fast paths, no counts worked out ahead, no early exits.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/graphics/graphics_fixture.h"

namespace {

using rttest::GraphicsTest;
using rttest::kOne;
using Wide = __int128;

constexpr int kW = rt::kScreenWidth;
constexpr int kH = rt::kScreenHeight;
constexpr int kGuard = 24;
constexpr uint8_t kGuardByte = 0xA5;
constexpr Wide kPixel = Wide{1} << 22;

// ---- The reference -------------------------------------------------------

Wide referenceStep(Wide scale) {
  const double q = 64.0 / (static_cast<double>(scale) / 65536.0);
  if (q > 32767.0) return 0x7FFFFFFF;
  if (q < -32767.0) return -0x7FFFFFFF;
  return static_cast<Wide>(static_cast<int64_t>(q * 65536.0 + (q < 0 ? -0.5 : 0.5)));
}

Wide times(Wide a, Wide b) { return (a * b) >> 16; }
Wide magnitude(Wide v) { return v < 0 ? -v : v; }

struct Screen {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kW * kH);
  uint64_t cycles = 0;
};

void referenceRow(Screen &out, BITMAP *bitmap, Wide sourceRow, Wide row, Wide x, Wide xscale, int key, bool masked) {
  if (row < 0 || row > kH - 1 || xscale == 0) return;
  const Wide w = bitmap->w;
  const Wide xstep = referenceStep(xscale);
  Wide sx = 0;
  if (xstep < 0) {
    sx = w * kPixel - 1;
    x += xscale * w;
  }
  if (x < 0) {
    sx += times(-x, xstep);
    x = 0;
  } else if (x & 0xFFFF) {
    const Wide m = 65536 - (x & 0xFFFF);
    sx += times(m, xstep);
    x += m;
  }
  while (sx >= 0 && sx < w * kPixel && (x >> 16) <= kW - 1) {
    const uint8_t p = bitmap->line[static_cast<int>(sourceRow)][static_cast<int>(sx >> 22)];
    if (!masked || p != key) out.pixels[static_cast<size_t>(row * kW + (x >> 16))] = p;
    sx += xstep;
    x += 65536;
  }
}

void referenceBlit(Screen &out, const rt_Graphic *g, int32_t variant, int32_t x0, int32_t y0, int32_t xscale0,
                   int32_t yscale, int32_t dx, int32_t dxscale, bool masked) {
  if (!g || yscale == 0) return;
  out.cycles += 25;
  const Wide ystep = referenceStep(yscale);
  Wide x = Wide{x0} - 32768;
  Wide y = Wide{y0} - 32768;
  Wide xscale = xscale0;
  const int v = variant & 15;
  BITMAP *bitmap = g->bitmaps[v];
  const Wide w = bitmap->w;
  const Wide h = bitmap->h;
  Wide sy = 0;
  if (yscale < 0) {
    sy = h * kPixel - 1;
    y += Wide{yscale} * h;
    xscale -= Wide{dxscale} * h;
    x -= Wide{dx} * h;
  }
  if (y & 0xFFFF) {
    const Wide m = 65536 - (y & 0xFFFF);
    sy += times(m, ystep);
    xscale += times(m, dxscale);
    x += times(m, dx);
    y = (y & ~Wide{0xFFFF}) + 65536;
  }
  while (sy >= 0 && sy < h * kPixel) {
    const Wide span = magnitude(((x + xscale * w + 65535) >> 16) - ((x + 65535) >> 16));
    out.cycles += static_cast<uint64_t>(span > 65535 ? 65535 : span) + 15;
    referenceRow(out, bitmap, sy >> 22, y >> 16, x, xscale, g->keys[v], masked);
    x += dx;
    xscale += dxscale;
    sy += ystep;
    y += 65536;
  }
}

// ---- Random calls --------------------------------------------------------

struct Call {
  int graphic;
  int32_t variant, x, y, xscale, yscale, dx, dxscale;
  bool masked;
};

std::ostream &operator<<(std::ostream &os, const Call &c) {
  return os << "graphic " << c.graphic << " variant " << c.variant << " x " << c.x << " y " << c.y << " xscale "
            << c.xscale << " yscale " << c.yscale << " dx " << c.dx << " dxscale " << c.dxscale
            << (c.masked ? " masked" : " plain");
}

class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  int32_t between(int64_t low, int64_t high) {
    return static_cast<int32_t>(std::uniform_int_distribution<int64_t>(low, high)(engine_));
  }
  int32_t any() { return between(INT32_MIN, INT32_MAX); }
  bool chance(int percent) { return between(0, 99) < percent; }
  template <typename T>
  T pick(std::initializer_list<T> from) {
    return from.begin()[between(0, static_cast<int64_t>(from.size()) - 1)];
  }
  int32_t sign() { return chance(50) ? 1 : -1; }

 private:
  std::mt19937 engine_;
};

// Positions near the screen, with a random fraction.
int32_t ordinaryPosition(Random &r) { return r.between(-400 * kOne, 700 * kOne); }

// Unit scales (the run-copy path) often, else eighths up to 20 and any
// fraction in between.
int32_t ordinaryScale(Random &r) {
  switch (r.between(0, 3)) {
    case 0:
      return r.sign() * kOne;
    case 1:
      return r.sign() * r.between(1, 160) * (kOne / 8);
    case 2:
      return r.sign() * r.between(kOne / 16, 20 * kOne);
    default:
      return r.pick({kOne, 20 * kOne, kOne / 2, 3 * kOne, -kOne, 2 * kOne, -2 * kOne, -kOne / 2});
  }
}

int32_t extremeValue(Random &r) {
  switch (r.between(0, 5)) {
    case 0:
      return r.pick({INT32_MIN, INT32_MIN + 1, INT32_MAX, INT32_MAX - 1, 0, -1, 1, 32768, -32768, 32767});
    case 1:
      return r.sign() * r.between(1, 128);  // scales that saturate the step
    case 2:
      return r.sign() * r.between(1 << 20, INT32_MAX);
    case 3:
      return r.between(-2000 * kOne, 2000 * kOne);
    default:
      return r.any();
  }
}

// Rows that a blit walks, so that the test can keep every call short.
int64_t rowsOf(int32_t yscale, int h) {
  if (yscale == 0) return 0;
  const Wide ystep = magnitude(referenceStep(yscale));
  return static_cast<int64_t>(Wide{h} * kPixel / ystep) + 2;
}

bool isGuard(const uint8_t *bytes, int n) {
  for (int i = 0; i < n; ++i) {
    if (bytes[i] != kGuardByte) return false;
  }
  return true;
}

class RandomBlitTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    // Room for graphics beyond the machine's budget: 512 x 512 included.
    __rt_freememory = INT32_MAX;
    const int sizes[][2] = {{1, 1},   {16, 1},  {1, 16},  {7, 13},  {64, 48},   {320, 240},
                            {511, 5}, {5, 511}, {512, 3}, {2, 512}, {512, 512}, {333, 77}};
    for (const auto &s : sizes) {
      graphics_.push_back(uploadPattern(s[0], s[1], static_cast<int32_t>(graphics_.size())));
      ASSERT_NE(graphics_.back(), nullptr);
    }
    // The back buffer inside a larger bitmap: every byte around it is a guard.
    parent_ = create_bitmap(kW + 2 * kGuard, kH + 2 * kGuard);
    ASSERT_NE(parent_, nullptr);
    clear_to_color(parent_, kGuardByte);
    buffer_ = create_sub_bitmap(parent_, kGuard, kGuard, kW, kH);
    ASSERT_NE(buffer_, nullptr);
    clear_to_color(buffer_, rttest::kUntouched);
    own_ = __rt_backbuf[0];
    __rt_backbuf[0] = buffer_;
    __rt_bufptr = 0;
    std::memset(expected_.pixels.data(), rttest::kUntouched, expected_.pixels.size());
  }

  void TearDown() override {
#if RTSIM_BYTE_MASKED_STORES
    // cppcheck-suppress selfAssignment ; the member, declared below, keeps the switch as it was
    __rt_ByteMaskedStores = byteMaskedStores_;
#endif
    __rt_backbuf[0] = own_;
    destroy_bitmap(buffer_);
    destroy_bitmap(parent_);
    for (rt_Graphic *g : graphics_) rt_FreeGraphic(g);
    GraphicsTest::TearDown();
  }

  // Runs the call on the library and on the reference; true when the
  // pictures, the cycles and the guard bytes all agree.
  bool check(const Call &c) {
    rt_Graphic *g = graphics_[c.graphic];
#if RTSIM_BYTE_MASKED_STORES
    // Where the processor stores through byte masks, every other call
    // draws with the portable vectors instead, so that both are checked.
    __rt_ByteMaskedStores = byteMaskedStores_ && (++calls_ & 1);
#endif
    const uint32_t before = __rt_TotalCycles;
    (c.masked ? rt_MaskedBlit : rt_Blit)(g, c.variant, c.x, c.y, c.xscale, c.yscale, c.dx, c.dxscale);
    const uint32_t charged = __rt_TotalCycles - before;
    expected_.cycles = 0;
    referenceBlit(expected_, g, c.variant, c.x, c.y, c.xscale, c.yscale, c.dx, c.dxscale, c.masked);
    EXPECT_EQ(charged, static_cast<uint32_t>(expected_.cycles)) << c;
    for (int row = 0; row < kH; ++row) {
      if (std::memcmp(buffer_->line[row], &expected_.pixels[static_cast<size_t>(row) * kW], kW) != 0) {
        for (int col = 0; col < kW; ++col) {
          if (buffer_->line[row][col] != expected_.pixels[static_cast<size_t>(row) * kW + col]) {
            ADD_FAILURE() << c << ": first wrong pixel at (" << col << ", " << row << "): got "
                          << int{buffer_->line[row][col]} << ", want "
                          << int{expected_.pixels[static_cast<size_t>(row) * kW + col]};
            return false;
          }
        }
      }
    }
    for (int row = 0; row < parent_->h; ++row) {
      const bool besideTheBuffer = row >= kGuard && row < kGuard + kH;
      const uint8_t *line = parent_->line[row];
      if (besideTheBuffer ? !isGuard(line, kGuard) || !isGuard(line + kGuard + kW, kGuard)
                          : !isGuard(line, parent_->w)) {
        ADD_FAILURE() << c << ": a guard byte in row " << row - kGuard << " was overwritten";
        return false;
      }
    }
    return charged == static_cast<uint32_t>(expected_.cycles);  // the cycle count wraps
  }

  int randomGraphic(Random &r) { return r.between(0, static_cast<int64_t>(graphics_.size()) - 1); }

  std::vector<rt_Graphic *> graphics_;
#if RTSIM_BYTE_MASKED_STORES
  const bool byteMaskedStores_ = __rt_ByteMaskedStores;
  uint64_t calls_ = 0;
#endif
  BITMAP *parent_ = nullptr;
  BITMAP *buffer_ = nullptr;
  BITMAP *own_ = nullptr;
  Screen expected_;
};

TEST_F(RandomBlitTest, OrdinaryCallsDrawAndChargeLikeTheReference) {
  Random r(20240611);
  for (int i = 0; i < 3000; ++i) {
    Call c{randomGraphic(r),
           r.between(0, 40),
           ordinaryPosition(r),
           ordinaryPosition(r),
           ordinaryScale(r),
           ordinaryScale(r),
           0,
           0,
           r.chance(50)};
    if (r.chance(30)) c.dx = r.between(-2 * kOne, 2 * kOne);
    if (r.chance(30)) c.dxscale = r.between(-kOne / 4, kOne / 4);
    const BITMAP *b = graphics_[c.graphic]->bitmaps[0];
    // Keep each call to a screenful of rows or so.
    if (rowsOf(c.yscale, b->h) > 4 * kH) c.yscale = r.sign() * r.between(kOne / 4, 4 * kOne);
    if (rowsOf(c.yscale, b->h) > 4 * kH) c.yscale = (c.yscale < 0 ? -1 : 1) * 4 * kOne;
    ASSERT_TRUE(check(c)) << "call " << i;
  }
}

// The extreme calls in two halves, each in a process of its own: the same
// calls, drawn from one random sequence, half the time a process.
class ExtremeBlitTest : public RandomBlitTest, public ::testing::WithParamInterface<int> {};

TEST_P(ExtremeBlitTest, ExtremeCallsStayInsideAndDrawLikeTheReference) {
  constexpr int kCalls = 2500, kHalves = 2;
  const int first = GetParam() * kCalls / kHalves, end = (GetParam() + 1) * kCalls / kHalves;
  Random r(7);
  for (int i = 0; i < end; ++i) {
    Call c{randomGraphic(r),
           r.any(),
           r.chance(50) ? extremeValue(r) : ordinaryPosition(r),
           r.chance(50) ? extremeValue(r) : ordinaryPosition(r),
           r.chance(70) ? extremeValue(r) : ordinaryScale(r),
           r.chance(70) ? extremeValue(r) : ordinaryScale(r),
           r.chance(60) ? extremeValue(r) : 0,
           r.chance(60) ? extremeValue(r) : 0,
           r.chance(50)};
    // The largest scales walk up to 2^24 rows; keep most calls far shorter.
    const BITMAP *b = graphics_[c.graphic]->bitmaps[0];
    if (rowsOf(c.yscale, b->h) > 20000) c.graphic = 0;  // the 1 x 1 graphic: at most 32768 rows
    if (i >= first) {
      ASSERT_TRUE(check(c)) << "call " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Halves, ExtremeBlitTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return info.param == 0 ? std::string("FirstHalf") : std::string("SecondHalf");
                         });

// The steps with paths of their own (scale 1, -1, 2 and 1/2 across), with
// every sub-pixel phase, clipped at either edge or not, plain and masked,
// on narrow and wide graphics, beside their neighbours one unit away.
TEST_F(RandomBlitTest, DedicatedStepsDrawLikeTheReference) {
  const int32_t scales[] = {kOne, -kOne, 2 * kOne, kOne / 2, -2 * kOne, -kOne / 2, kOne + 1, 2 * kOne - 1};
  const int32_t fractions[] = {0, 1, kOne / 4, kOne / 2 - 1, kOne / 2, kOne / 2 + 1, 3 * kOne / 4, kOne - 1};
  const int32_t columns[] = {-700, -330, -17, -1, 0, 3, 150, 290, 305, 318};
  const int graphics[] = {0, 1, 3, 4, 5, 6, 8, 11};  // 1, 16, 7, 64, 320, 511, 512 and 333 wide
  Random r(99);
  for (int32_t xscale : scales) {
    for (int32_t fraction : fractions) {
      for (int32_t column : columns) {
        for (int g : graphics) {
          Call c{g,
                 r.between(0, 15),
                 column * kOne + fraction,
                 r.between(-3, 230) * kOne + fraction,
                 xscale,
                 r.pick({kOne, -kOne, kOne / 2}),
                 0,
                 0,
                 r.chance(50)};
          ASSERT_TRUE(check(c));
        }
      }
    }
  }
}

// The longest walks there are: 2^24 rows of a 512-high graphic, with every
// per-row change at its largest, so that positions and scales grow far
// past 32 bits; upwards and plain, mirrored and masked.
constexpr int kTallest = 10;  // 512 x 512

class LongestBlitTest : public RandomBlitTest, public ::testing::WithParamInterface<Call> {};

TEST_P(LongestBlitTest, StaysInsideAndDrawsLikeTheReference) {
  ASSERT_EQ(graphics_[kTallest]->bitmaps[0]->h, 512);
  ASSERT_TRUE(check(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Largest, LongestBlitTest,
                         ::testing::Values(Call{kTallest, 3, 0, 0, kOne, INT32_MAX, INT32_MAX, INT32_MAX, false},
                                           Call{kTallest, 4, 100 * kOne, 200 * kOne, -kOne, INT32_MIN, INT32_MIN,
                                                INT32_MIN, true}),
                         [](const ::testing::TestParamInfo<Call> &info) {
                           return info.param.masked ? std::string("MirroredAndMasked") : std::string("Plain");
                         });

}  // namespace
