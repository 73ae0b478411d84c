/*
 * Blitter: draws one colour variant of a graphic into the current back
 * buffer, scaled and mirrored independently across and down, sheared and
 * tapered row by row, sampled at pixel centres and clipped to the screen;
 * the masked entry leaves the key pixel value transparent. Charges the
 * clock per call and per destination row, rows off screen included.
 *
 * Three layers: __rt_Blit walks the destination rows, __rt_BlitSetup
 * prepares one row, a span drawer copies its pixels.
 *
 * Depends on Allegro's bitmaps, the back buffers and the cycle clock.
 *
 * Widths. Positions, scales and source positions follow 32-bit 16.16 and
 * 10.22 fixed point. Where that arithmetic would overflow (positions and
 * per-row changes far off screen, a 512-pixel side whose end position is
 * 2^31) the values are carried in 64 bits instead, so every result is the
 * exact value that the 32-bit arithmetic gives wherever it does not
 * overflow. Why 64 bits are enough: a row step is at least 128 source
 * units (the step of the largest scale), so a blit walks at most
 * 2^31 / 128 = 2^24 rows, and a row's position or scale, which starts
 * below 2^41 and grows by at most 2^31 a row, stays below 2^56.
 */
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "base/pixel_vectors.h"
#include "graphics/graphics_private.h"
#include "runtime/session.h"

#if RTSIM_BYTE_MASKED_STORES
#include <immintrin.h>

// Decided once, from the processor: the masked rows at scale 1 then store
// through byte masks (see storeMaskedUnitRows). The tests clear it to
// draw the same rows with the portable vectors.
bool __rt_ByteMaskedStores = [] {
  __builtin_cpu_init();  // this may run before the library's own constructors
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
}();
#endif

namespace {

constexpr int32_t kOne = 65536;  // 1.0 in 16.16
constexpr int32_t kHalf = kOne / 2;
constexpr int32_t kFractionMask = kOne - 1;
constexpr int kFixedFractionBits = 16;
constexpr int32_t kCallCycles = RT_BLIT_CYCLES;
constexpr int32_t kRowCycles = RT_BLIT_ROW_CYCLES;
// The widest span that two 32-bit 16.16 positions can be apart; a row
// whose span is wider (only reachable in the widened arithmetic) is
// charged as this wide, so that one row can never charge more cycles than
// an int holds or stall the program for minutes.
constexpr int64_t kWidestChargedSpan = 65535;
constexpr int32_t kLastColumn = rt::kScreenWidth - 1;
constexpr int32_t kLastRow = rt::kScreenHeight - 1;

// The advance of the source position per destination pixel for a 16.16
// scale: 64.0 / scale rounded half away from zero to 16.16, saturated at
// +-32767.0, as Allegro's fixdiv(0x400000, scale) computes it but without
// touching allegro_errno. Scales beyond the 32-bit range (widened rows)
// give steps from 128 down to 0.
int32_t step(int64_t scale) {
  if (scale == kOne) return rt::kSourcePixel;
  // 2^22 / scale is 64.0 / (scale / 65536.0) in exact arithmetic, and a
  // division by a power of two is exact in double: one division, the
  // same quotient.
  const double q = 4194304.0 / static_cast<double>(scale);
  if (q > 32767.0) return 0x7FFFFFFF;
  if (q < -32767.0) return -0x7FFFFFFF;
  return static_cast<int32_t>(q * 65536.0 + (q < 0 ? -0.5 : 0.5));
}

// A fraction of a pixel (16.16, below 1.0) times a step or a per-row
// change, rounded toward minus infinity: Allegro's fixmul, which cannot
// saturate here.
int64_t timesFraction(int32_t fraction, int32_t value) { return (int64_t{fraction} * value) >> kFixedFractionBits; }

// Scales this large or larger make a span wider than the widest charged
// one and a step that rounds to 0; below it a scale times a width fits 49
// bits.
constexpr int64_t kHugeScale = int64_t{1} << 40;

// Source units in a row or column of n pixels; 2^31 for 512.
int64_t sourceEnd(int32_t pixels) { return int64_t{pixels} << rt::kSourceFractionBits; }

// Whole destination columns that a row covers before clipping, as charged.
int32_t chargedSpan(int64_t x, int64_t xscale, int32_t width) {
  if (xscale >= kHugeScale || xscale <= -kHugeScale) return kWidestChargedSpan;
  const int64_t right = (x + xscale * width + kFractionMask) >> kFixedFractionBits;
  const int64_t span = right - ((x + kFractionMask) >> kFixedFractionBits);
  return static_cast<int32_t>(std::min(span < 0 ? -span : span, kWidestChargedSpan));
}

// Destination pixels that a span can draw pixel by pixel: up to the right
// edge of the screen and while the source stays inside the row. Both
// quotients fit 32 bits unsigned, whose division is several times faster
// than a 64-bit one.
int32_t spanLength(int32_t sx, int32_t xstep, int32_t columns, int32_t width) {
  uint32_t inside = static_cast<uint32_t>(columns);
  if (xstep > 0) {
    const auto left = static_cast<uint32_t>(sourceEnd(width) - sx);
    inside = (left + static_cast<uint32_t>(xstep) - 1) / static_cast<uint32_t>(xstep);
  } else if (xstep < 0) {
    inside = static_cast<uint32_t>(sx) / (0u - static_cast<uint32_t>(xstep)) + 1;
  }
  return static_cast<int32_t>(std::min(inside, static_cast<uint32_t>(columns)));
}

// Sixteen pixels at a time: the masked select too is vector code.
using Bytes = rt::PixelVector;
constexpr int32_t kLanes = rt::kVectorPixels;
using rt::loadPixels;

// Writes sixteen pixels; the masked drawer keeps the destination where the
// source has the key. Writing the same pixels twice gives the same bytes,
// so a span's last sixteen may overlap the ones before.
template <bool kMasked>
void put(uint8_t *out, Bytes in, Bytes keys) {
  if (kMasked) {
    const Bytes kept = (Bytes)(in == keys);
    in = (loadPixels(out) & kept) | (in & ~kept);
  }
  std::memcpy(out, &in, sizeof in);
}

// The sixteen bytes in reverse order, in steps that SSE2 has as single
// instructions (a byte shuffle it has not): the four words of four bytes,
// then the two halves of each, then the two bytes of each half.
Bytes reversed(Bytes v) {
  typedef uint32_t Quads __attribute__((vector_size(16)));
  typedef uint16_t Pairs __attribute__((vector_size(16)));
  const auto quads = (Quads)v;
  const auto pairs = (Pairs)__builtin_shufflevector(quads, quads, 3, 2, 1, 0);
  const Pairs swapped = __builtin_shufflevector(pairs, pairs, 1, 0, 3, 2, 5, 4, 7, 6);
  return (Bytes)((swapped << 8) | (swapped >> 8));
}

template <bool kMasked>
void putPixel(uint8_t *out, uint8_t pixel, uint8_t key) {
  if (!kMasked || pixel != key) *out = pixel;
}

// n pixels whose i-th comes from in[i] (forward) or in[-i] (mirrored).
// Inlined where it is used: for a sprite's row of 16 it is one store.
template <bool kMasked, bool kMirrored>
[[gnu::always_inline]] inline void copyRun(uint8_t *out, const uint8_t *in, int32_t n, uint8_t key) {
  const Bytes keys = Bytes{} + key;
  auto block = [in](int32_t i) {
    if (!kMirrored) return loadPixels(in + i);
    return reversed(loadPixels(in - i - (kLanes - 1)));
  };
  int32_t i = 0;
  for (; i + 2 * kLanes <= n; i += 2 * kLanes) {
    const Bytes a = block(i), b = block(i + kLanes);
    put<kMasked>(out + i, a, keys);
    put<kMasked>(out + i + kLanes, b, keys);
  }
  if (i + kLanes <= n) {
    put<kMasked>(out + i, block(i), keys);
    i += kLanes;
  }
  if (i == n) return;
  if (n >= kLanes) {
    put<kMasked>(out + n - kLanes, block(n - kLanes), keys);
    return;
  }
  for (; i < n; ++i) putPixel<kMasked>(out + i, in[kMirrored ? -i : i], key);
}

// n pixels at twice the size: the i-th comes from in[i / 2].
template <bool kMasked>
void doubleRun(uint8_t *out, const uint8_t *in, int32_t n, uint8_t key) {
  const Bytes keys = Bytes{} + key;
  int32_t i = 0;
  for (; i + 2 * kLanes <= n; i += 2 * kLanes) {
    const rt::DoubledPixels source = rt::doubled(loadPixels(in + i / 2));
    put<kMasked>(out + i, source.low, keys);
    put<kMasked>(out + i + kLanes, source.high, keys);
  }
  for (; i < n; ++i) putPixel<kMasked>(out + i, in[i / 2], key);
}

// n pixels at half the size: the i-th comes from in[2 i]; in holds
// available bytes from its start.
template <bool kMasked>
void halveRun(uint8_t *out, const uint8_t *in, int32_t n, int32_t available, uint8_t key) {
  const Bytes keys = Bytes{} + key;
  int32_t i = 0;
  for (; i + kLanes <= n && 2 * (i + kLanes) <= available; i += kLanes) {
    const Bytes even = loadPixels(in + 2 * i), odd = loadPixels(in + 2 * i + kLanes);
    put<kMasked>(out + i, __builtin_shufflevector(even, odd, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30),
                 keys);
  }
  for (; i < n; ++i) putPixel<kMasked>(out + i, in[2 * i], key);
}

// Magnified at least this much, a span is drawn as runs of one source
// pixel, one fill each, instead of pixel by pixel.
constexpr int32_t kShortestRun = 8;

// length pixels of one value, with stores that stay inside them.
void fill(uint8_t *out, ptrdiff_t length, uint8_t value) {
  if (length >= kLanes) {
    const Bytes v = Bytes{} + value;
    for (ptrdiff_t i = 0; i + kLanes < length; i += kLanes) std::memcpy(out + i, &v, sizeof v);
    std::memcpy(out + length - kLanes, &v, sizeof v);
  } else if (length >= 8) {
    const uint64_t v = value * uint64_t{0x0101010101010101};
    std::memcpy(out, &v, sizeof v);
    std::memcpy(out + length - 8, &v, sizeof v);
  } else {
    for (ptrdiff_t i = 0; i < length; ++i) out[i] = value;
  }
}

// A magnified span, left to right: one fill per source pixel. With q whole
// steps to a source pixel, every run after the first (which the left edge
// may cut short) is q or q + 1 pixels long, and it is q + 1 exactly when q
// steps from its first position still fall short of the next source pixel.
template <bool kMasked>
void fillRuns(uint8_t *out, int32_t columns, const uint8_t *source, int32_t width, uint32_t s, uint32_t xstep,
              uint8_t key) {
  uint8_t *const end = out + columns;
  int32_t p = static_cast<int32_t>(s >> rt::kSourceFractionBits);
  // The first run: the steps until the position reaches the next pixel.
  const uint32_t toNext = (static_cast<uint32_t>(p + 1) << rt::kSourceFractionBits) - s;  // 2^31 at most
  const uint32_t firstLength = (toNext + xstep - 1) / xstep;
  s += firstLength * xstep;
  const auto length = std::min(static_cast<ptrdiff_t>(firstLength), end - out);
  if (!kMasked || source[p] != key) fill(out, length, source[p]);
  out += length;
  const uint32_t q = static_cast<uint32_t>(rt::kSourcePixel) / xstep;
  const uint32_t qSteps = q * xstep;
  for (++p; p < width && out < end; ++p) {
    const uint32_t next = static_cast<uint32_t>(p + 1) << rt::kSourceFractionBits;  // 2^31 at most
    const bool longer = s + qSteps < next;
    s += qSteps + (longer ? xstep : 0);
    const auto run = std::min(static_cast<ptrdiff_t>(q + longer), end - out);
    if (!kMasked || source[p] != key) fill(out, run, source[p]);
    out += run;
  }
}

// Any other step, pixel by pixel, four to a pass. Source positions stay
// inside the row, below 2^31, for the n pixels: unsigned 32 bits hold them.
template <bool kMasked>
void stepRun(uint8_t *out, const uint8_t *source, int32_t n, uint32_t s, uint32_t xstep, uint8_t key) {
  constexpr int kShift = rt::kSourceFractionBits;
  int32_t i = 0;
  for (; i + 4 <= n; i += 4, s += 4 * xstep) {
    const uint8_t a = source[s >> kShift], b = source[(s + xstep) >> kShift];
    const uint8_t c = source[(s + 2 * xstep) >> kShift], d = source[(s + 3 * xstep) >> kShift];
    putPixel<kMasked>(out + i, a, key);
    putPixel<kMasked>(out + i + 1, b, key);
    putPixel<kMasked>(out + i + 2, c, key);
    putPixel<kMasked>(out + i + 3, d, key);
  }
  for (; i < n; ++i, s += xstep) putPixel<kMasked>(out + i, source[s >> kShift], key);
}

// A row at any step but that of scale 1, kept out of line so that the
// unit step, the common sprite, stays a short call.
template <bool kMasked>
[[gnu::noinline]] void drawScaledSpan(BITMAP *bitmap, int32_t sx, int32_t xstep, int32_t x, uint8_t *destination,
                                      const uint8_t *source, int32_t key) {
  constexpr int kShift = rt::kSourceFractionBits;
  const int32_t columns = rt::kScreenWidth - (x >> kFixedFractionBits);
  uint8_t *out = destination + (x >> kFixedFractionBits);
  const auto keyIndex = static_cast<uint8_t>(key);
  const int32_t width = bitmap->w;
  const int32_t first = sx >> kShift;
  switch (xstep) {
    case -rt::kSourcePixel:
      copyRun<kMasked, true>(out, source + first, std::min(columns, first + 1), keyIndex);
      return;
    case rt::kSourcePixel / 2: {
      // A position in the second half of its pixel shows that pixel once.
      const int32_t half = (sx >> (kShift - 1)) & 1;
      const int32_t n = std::min(columns, 2 * (width - first) - half);
      if (half) putPixel<kMasked>(out, source[first], keyIndex);
      doubleRun<kMasked>(out + half, source + first + half, n - half, keyIndex);
      return;
    }
    case rt::kSourcePixel * 2: {
      const int32_t left = width - first;
      halveRun<kMasked>(out, source + first, std::min(columns, (left + 1) / 2), left, keyIndex);
      return;
    }
    default:
      break;
  }
  if (xstep > 0 && xstep <= rt::kSourcePixel / kShortestRun) {
    fillRuns<kMasked>(out, columns, source, width, static_cast<uint32_t>(sx), static_cast<uint32_t>(xstep), keyIndex);
    return;
  }
  stepRun<kMasked>(out, source, spanLength(sx, xstep, columns, width), static_cast<uint32_t>(sx),
                   static_cast<uint32_t>(xstep), keyIndex);
}

// One destination row: a dedicated path for the steps of scale 1, -1, 2
// and 1/2 and for magnifications of 8 and more, otherwise pixel by pixel;
// every pixel exactly as the general rule gives it.
template <bool kMasked>
void drawSpan(BITMAP *bitmap, int32_t sx, int32_t xstep, int32_t x, uint8_t *destination, const uint8_t *source,
              int32_t key) {
  if (xstep != rt::kSourcePixel) {
    drawScaledSpan<kMasked>(bitmap, sx, xstep, x, destination, source, key);
    return;
  }
  const int32_t first = sx >> rt::kSourceFractionBits;
  const int32_t column = x >> kFixedFractionBits;
  copyRun<kMasked, false>(destination + column, source + first, std::min(rt::kScreenWidth - column, bitmap->w - first),
                          static_cast<uint8_t>(key));
}

// The rows that a walk from source row position sy (inside the graphic)
// draws before it leaves the graphic's end; at most 2^24 (see Widths).
int32_t rowsLeft(int64_t sy, int32_t ystep, int64_t end) {
  if (sy < 0 || sy >= end) return 0;
  // Scale 1 down, the common sprite's, needs no division.
  if (ystep == rt::kSourcePixel)
    return static_cast<int32_t>((end - sy + rt::kSourcePixel - 1) >> rt::kSourceFractionBits);
  if (ystep > 0) return static_cast<int32_t>((static_cast<uint32_t>(end - sy) + (ystep - 1u)) / ystep);
  // cppcheck-suppress zerodivcond ; a step is never 0: a 32-bit scale gives 128 at the least
  return static_cast<int32_t>(static_cast<uint32_t>(sy) / (0u - static_cast<uint32_t>(ystep)) + 1);
}

// Where a row's pixels start, once the row is clipped at the left and
// aligned to a pixel centre: the source position, the step and the first
// destination column (16.16); drawn is false when nothing of the row lies
// on the graphic and on the screen.
struct Span {
  bool drawn = false;
  int32_t sx = 0, xstep = 0, left = 0;
};

// x is the row's anchor edge less half a pixel, xstep = step(xscale).
Span spanOf(int64_t x, int64_t xscale, int32_t xstep, int32_t width) {
  const int64_t end = sourceEnd(width);
  int64_t sx = 0;
  int64_t left = x;
  if (xstep < 0) {  // mirrored: start just inside the right edge, at the left end
    sx = end - 1;
    left += xscale * width;  // a negative step means |xscale| < kHugeScale
  }
  if (left < 0) {  // clipped at the left edge of the screen
    // The distance clipped times the step, rounded toward minus infinity,
    // exact where Allegro's fixmul would saturate: a saturated source
    // position lies outside every graphic narrower than 512 just as the
    // exact one does, so the pixels are the same, and for a 512-wide
    // graphic only the exact one is right. A product beyond 64 bits moves
    // the source more than 2^47 units: off the graphic.
    int64_t product;
    if (__builtin_mul_overflow(-left, int64_t{xstep}, &product)) return Span{};
    sx += product >> kFixedFractionBits;
    left = 0;
  } else if (left & kFractionMask) {  // round up to the next pixel centre
    const int32_t m = kOne - static_cast<int32_t>(left & kFractionMask);
    sx += timesFraction(m, xstep);
    left += m;
  }
  // Whatever is left of the row lies off the graphic or off the screen.
  if (sx < 0 || sx >= end || (left >> kFixedFractionBits) > kLastColumn) return Span{};
  return Span{true, static_cast<int32_t>(sx), xstep, static_cast<int32_t>(left)};
}

// The destination row is looked up afresh for each row.
void drawRow(BITMAP *bitmap, int32_t sourceRow, int32_t destinationRow, const Span &span, int32_t key,
             rt_SpanDrawer drawer) {
  BITMAP *buffer = __rt_backbuf[__rt_bufptr];
  // Outside rt_Init ... rt_Exit there is no back buffer: the row is charged
  // but not drawn.
  if (!buffer) return;
  drawer(bitmap, span.sx, span.xstep, span.left, buffer->line[destinationRow], bitmap->line[sourceRow], key);
}

#if RTSIM_BYTE_MASKED_STORES
// Blocks of 32 pixels: on the processors measured, faster than 64 at a
// whole screen and than 16 or 64 at a 16 x 16 sprite.
constexpr int32_t kWideLanes = 32;

// Masked rows at scale 1 with AVX-512's byte-masked stores: the key pixels
// are simply not stored, so the destination is never read, and a row's
// last, partial block is masked like the key instead of drawn pixel by
// pixel (masked-off lanes are neither read nor written).
[[gnu::target("avx512f,avx512bw,avx512vl")]] void storeMaskedUnitRows(uint8_t *const *to, const uint8_t *const *from,
                                                                      int32_t rows, int32_t column, int32_t first,
                                                                      int32_t n, uint8_t key) {
  const __m256i keys = _mm256_set1_epi8(static_cast<char>(key));
  const int32_t whole = n & ~(kWideLanes - 1);
  const auto last = static_cast<__mmask32>((uint64_t{1} << (n - whole)) - 1);  // n - whole < 32
  for (int32_t i = 0; i < rows; ++i) {
    const uint8_t *in = from[i] + first;
    uint8_t *out = to[i] + column;
    for (int32_t j = 0; j < whole; j += kWideLanes) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + j));
      _mm256_mask_storeu_epi8(out + j, _mm256_cmpneq_epi8_mask(v, keys), v);
    }
    const __m256i v = _mm256_maskz_loadu_epi8(last, in + whole);
    _mm256_mask_storeu_epi8(out + whole, _mm256_mask_cmpneq_epi8_mask(last, v, keys), v);
  }
}
#endif

// A rectangle's rows at scale 1 both ways, drawn with one of the library's
// own span drawers: every row copies the same columns, so the copy is made
// inline in the row loop instead of through a call per row, and only the
// rows on screen are walked. The back buffer is looked up once for the
// rows charged together: nothing between them can change it.
template <bool kMasked>
void drawUnitRows(BITMAP *bitmap, const Span &span, int64_t &sy, int64_t &rowY, int32_t rows, int32_t key) {
  const int64_t top = rowY >> kFixedFractionBits;  // rowY is a whole row here
  const auto firstRow = static_cast<int32_t>(sy >> rt::kSourceFractionBits);
  sy += int64_t{rows} << rt::kSourceFractionBits;
  rowY += int64_t{rows} << kFixedFractionBits;
  BITMAP *buffer = __rt_backbuf[__rt_bufptr];
  if (!buffer || top > kLastRow || top + rows <= 0) return;
  const auto begin = static_cast<int32_t>(std::max<int64_t>(0, -top));
  const auto end = static_cast<int32_t>(std::min<int64_t>(rows, kLastRow + 1 - top));
  const int32_t column = span.left >> kFixedFractionBits;
  const int32_t first = span.sx >> rt::kSourceFractionBits;
  const int32_t n = std::min(rt::kScreenWidth - column, bitmap->w - first);
  const auto screenRow = static_cast<int32_t>(top);
#if RTSIM_BYTE_MASKED_STORES
  if (kMasked && __rt_ByteMaskedStores) {
    storeMaskedUnitRows(buffer->line + screenRow + begin, bitmap->line + firstRow + begin, end - begin, column, first,
                        n, static_cast<uint8_t>(key));
    return;
  }
#endif
  for (int32_t i = begin; i < end; ++i) {
    copyRun<kMasked, false>(buffer->line[screenRow + i] + column, bitmap->line[firstRow + i] + first, n,
                            static_cast<uint8_t>(key));
  }
}

}  // namespace

extern "C" {

void __rt_BlitInline(BITMAP *bitmap, int32_t sx, int32_t xstep, int32_t x, uint8_t *destination, const uint8_t *source,
                     int32_t key) {
  drawSpan<false>(bitmap, sx, xstep, x, destination, source, key);
}

// Source pixels equal to the key index leave the destination as it was.
void __rt_MaskedBlitInline(BITMAP *bitmap, int32_t sx, int32_t xstep, int32_t x, uint8_t *destination,
                           const uint8_t *source, int32_t key) {
  drawSpan<true>(bitmap, sx, xstep, x, destination, source, key);
}

// x is the row's anchor edge less half a pixel; nothing flows back to the
// row loop.
void __rt_BlitSetup(BITMAP *bitmap, int32_t sourceRow, int32_t destinationRow, int64_t x, int64_t xscale, int32_t key,
                    rt_SpanDrawer drawer) {
  if (destinationRow < 0 || destinationRow > kLastRow || xscale == 0) return;
  const Span span = spanOf(x, xscale, step(xscale), bitmap->w);
  if (span.drawn) drawRow(bitmap, sourceRow, destinationRow, span, key, drawer);
}

void __rt_Blit(rt_Graphic *handle, int32_t variant, int32_t x, int32_t y, int32_t xscale, int32_t yscale, int32_t dx,
               int32_t dxscale, rt_SpanDrawer drawer) {
  if (!handle || yscale == 0) return;
  rt_WaitCycles(kCallCycles);
  const int32_t ystep = step(yscale);
  int64_t rowX = int64_t{x} - kHalf;
  int64_t rowY = int64_t{y} - kHalf;
  int64_t rowScale = xscale;
  const int v = variant & (rt::kColourVariants - 1);
  BITMAP *buffer = __rt_backbuf[__rt_bufptr];
  BITMAP *bitmap = handle->bitmaps[v];
  if (buffer) acquire_bitmap(buffer);
  acquire_bitmap(bitmap);
  const int32_t w = bitmap->w;
  const int32_t h = bitmap->h;
  const int32_t key = handle->keys[v];
  const int64_t end = sourceEnd(h);

  int64_t sy = 0;
  if (yscale < 0) {  // mirrored: start just inside the bottom edge, at the top end
    sy = end - 1;
    rowY += int64_t{yscale} * h;
    rowScale -= int64_t{dxscale} * h;
    rowX -= int64_t{dx} * h;
  }
  if (rowY & kFractionMask) {  // round the top edge up to the next whole row
    const int32_t m = kOne - static_cast<int32_t>(rowY & kFractionMask);
    sy += timesFraction(m, ystep);
    rowScale += timesFraction(m, dxscale);
    rowX += timesFraction(m, dx);
    rowY = (rowY & ~int64_t{kFractionMask}) + kOne;
  }
  if (dx == 0 && dxscale == 0) {
    // A rectangle: every row has the same charge and the same span, worked
    // out once; the clock charges the rows in as few calls as it can, and
    // each row is drawn once its charge is made.
    const int32_t charge = chargedSpan(rowX, rowScale, w) + kRowCycles;
    const Span span = rowScale == 0 ? Span{} : spanOf(rowX, rowScale, rowScale == yscale ? ystep : step(rowScale), w);
    const bool unit = span.drawn && span.xstep == rt::kSourcePixel && ystep == rt::kSourcePixel;
    for (int32_t rows = rowsLeft(sy, ystep, end); rows > 0;) {
      const int32_t charged = __rt_WaitCyclesEach(rows, charge);
      rows -= charged;
      if (unit && drawer == __rt_MaskedBlitInline) {
        drawUnitRows<true>(bitmap, span, sy, rowY, charged, key);
        continue;
      }
      if (unit && drawer == __rt_BlitInline) {
        drawUnitRows<false>(bitmap, span, sy, rowY, charged, key);
        continue;
      }
      for (int32_t i = 0; i < charged; ++i, sy += ystep, rowY += kOne) {
        const int64_t row = rowY >> kFixedFractionBits;
        if (span.drawn && row >= 0 && row <= kLastRow) {
          drawRow(bitmap, static_cast<int32_t>(sy >> rt::kSourceFractionBits), static_cast<int32_t>(row), span, key,
                  drawer);
        }
      }
    }
  } else {
    for (; sy >= 0 && sy < end; sy += ystep, rowY += kOne, rowX += dx, rowScale += dxscale) {
      rt_WaitCycles(chargedSpan(rowX, rowScale, w) + kRowCycles);
      // |rowY| < 2^42, so its row number fits in 32 bits.
      __rt_BlitSetup(bitmap, static_cast<int32_t>(sy >> rt::kSourceFractionBits),
                     static_cast<int32_t>(rowY >> kFixedFractionBits), rowX, rowScale, key, drawer);
    }
  }
  if (buffer) release_bitmap(buffer);
  release_bitmap(bitmap);
}

void rt_Blit(rt_Graphic *handle, int32_t variant, int32_t x, int32_t y, int32_t xscale, int32_t yscale, int32_t dx,
             int32_t dxscale) {
  const uint32_t start = __rt_TotalCycles;
  __rt_Blit(handle, variant, x, y, xscale, yscale, dx, dxscale, __rt_BlitInline);
  rt::countSince(rt::kBlits, start);
}

void rt_MaskedBlit(rt_Graphic *handle, int32_t variant, int32_t x, int32_t y, int32_t xscale, int32_t yscale,
                   int32_t dx, int32_t dxscale) {
  const uint32_t start = __rt_TotalCycles;
  __rt_Blit(handle, variant, x, y, xscale, yscale, dx, dxscale, __rt_MaskedBlitInline);
  rt::countSince(rt::kBlits, start);
}
}
