/*
 * Graphics, private: the graphic record and the layers of the blitter, for
 * the graphics' own files and the tests. C++ only.
 */
#ifndef RTSIM_GRAPHICS_PRIVATE_H
#define RTSIM_GRAPHICS_PRIVATE_H

#include <cstdint>

#include "graphics/graphics.h"
#include "runtime/platform.h"

namespace rt {
constexpr int kColourVariants = RT_VARIANTS;
constexpr int32_t kMaxGraphicSide = RT_GRAPHIC_MAX_SIDE;
// Source positions carry 22 fraction bits: one graphic pixel.
constexpr int kSourceFractionBits = 22;
constexpr int32_t kSourcePixel = int32_t{1} << kSourceFractionBits;
}  // namespace rt

// AVX-512's byte-masked stores, where the compiler can target them; used
// only where the processor has them.
#if defined(__x86_64__) && defined(__GNUC__)
#define RTSIM_BYTE_MASKED_STORES 1
// True when the processor has them (the tests may clear it).
extern bool __rt_ByteMaskedStores;
#else
#define RTSIM_BYTE_MASKED_STORES 0
#endif

extern "C" {

// Everything an upload made: one bitmap of palette indices per colour
// variant, the palette index of the key pixel value in each variant, and
// the bytes charged against the budget.
struct rt_Graphic {
  BITMAP *bitmaps[rt::kColourVariants];
  int32_t keys[rt::kColourVariants];
  int32_t cost;
};

// Draws one destination row from the first whole column x (16.16, 0 to
// 319) rightwards, starting at source position sx (inside the row) and
// advancing it by xstep a column, until the source leaves the row or the
// destination the screen.
typedef void (*rt_SpanDrawer)(BITMAP *bitmap, int32_t sx, int32_t xstep, int32_t x, uint8_t *destination,
                              const uint8_t *source, int32_t key);

// Positions and scales of a row are carried in 64 bits: the per-row changes
// take them far beyond the 32-bit range on long blits.
void __rt_Blit(rt_Graphic *handle, int32_t variant, int32_t x, int32_t y, int32_t xscale, int32_t yscale, int32_t dx,
               int32_t dxscale, rt_SpanDrawer drawer);
void __rt_BlitSetup(BITMAP *bitmap, int32_t sourceRow, int32_t destinationRow, int64_t x, int64_t xscale, int32_t key,
                    rt_SpanDrawer drawer);
void __rt_BlitInline(BITMAP *bitmap, int32_t sx, int32_t xstep, int32_t x, uint8_t *destination, const uint8_t *source,
                     int32_t key);
void __rt_MaskedBlitInline(BITMAP *bitmap, int32_t sx, int32_t xstep, int32_t x, uint8_t *destination,
                           const uint8_t *source, int32_t key);
}

#endif  // RTSIM_GRAPHICS_PRIVATE_H
