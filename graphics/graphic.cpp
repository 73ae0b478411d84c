/*
 * Graphic objects: a 4-bit pixel map uploaded once and rendered at once into
 * 16 bitmaps of palette indices, one per colour variant, charged against
 * the graphics memory budget; and freeing it again.
 *
 * Depends on Allegro's memory bitmaps and the cycle clock.
 */
#include <cerrno>
#include <cstdlib>

#include "graphics/graphics_private.h"
#include "runtime/session.h"

extern "C" {
int32_t __rt_freememory;
}

namespace {

constexpr int32_t kUploadCyclesPerPixel = 8;
constexpr int32_t kUploadCycles = 60;
constexpr int32_t kFreeCycles = 1;
constexpr int kTwoPixelsPerByte = 2;
constexpr int32_t kPixelValues = 16;  // 4 bits a pixel
constexpr int32_t kPixelMask = kPixelValues - 1;

// The colour byte of pixel value p in variant v.
int32_t colourByte(int32_t mode, int32_t p, int32_t v) {
  switch (mode) {
    case 0:  // the pixel is the luminance, the variant the tint
      return 16 * p + v;
    case 2:  // the pixel gives the top bit(s) of each field, the variant the rest
      return (p & 12) * 16 + (v & 12) * 4 + (p & 2) * 4 + (v & 2) * 2 + (p & 1) * 2 + (v & 1);
    default:  // the variant is the luminance, the pixel the tint
      return 16 * v + p;
  }
}

int32_t paletteIndex(int32_t mode, int32_t p, int32_t v) { return colourByte(mode, p, v) ^ rt::kPaletteIndexOfColour0; }

int32_t packedRowBytes(int32_t width) { return (width + 1) >> 1; }

// All colour work is done here, once per graphic and variant, so that
// drawing is a plain byte copy.
void render(BITMAP *bitmap, const uint8_t (&indexOf)[kPixelValues], const uint8_t *pixels, int32_t format) {
  const int32_t width = bitmap->w;
  for (int32_t r = 0; r < bitmap->h; ++r) {
    uint8_t *out = bitmap->line[r];
    if (format == kTwoPixelsPerByte) {
      const uint8_t *in = pixels + r * packedRowBytes(width);
      for (int32_t x = 0; x < width; ++x) out[x] = indexOf[(x & 1) ? in[x >> 1] & kPixelMask : in[x >> 1] >> 4];
    } else {
      const uint8_t *in = pixels + r * width;
      for (int32_t x = 0; x < width; ++x) out[x] = indexOf[in[x] & kPixelMask];
    }
  }
}

// Undoes the variants made so far: an upload makes them from 15 down, so
// one that failed at variant v made only those above it.
void destroyVariants(rt_Graphic *graphic, int lowest) {
  for (int v = rt::kColourVariants - 1; v >= lowest; --v) destroy_bitmap(graphic->bitmaps[v]);
}

// A refused upload says why in errno, so that a program can tell the
// graphics memory's budget (ENOSPC) from the host's memory (ENOMEM).
rt_Graphic *refuse(int why) {
  errno = why;
  return nullptr;
}

}  // namespace

extern "C" {

rt_Graphic *rt_UploadGraphic(int32_t mode, const uint8_t *pixels, int32_t format, int32_t width, int32_t height,
                             int32_t key) {
  // A side below 1 is refused like one above the maximum: its cost would be
  // 0 or negative and raise the free budget.
  if (width < 1 || height < 1 || width > rt::kMaxGraphicSide || height > rt::kMaxGraphicSide) return refuse(EINVAL);
  // Graphics are made only while the library runs: before rt_Init there is
  // no Allegro to make bitmaps with, and after rt_Exit no budget to charge.
  if (!__rt_running || !pixels) return refuse(EINVAL);
  const int32_t cost = packedRowBytes(width) * height;
  if (cost > __rt_freememory) return refuse(ENOSPC);

  // A failed allocation undoes what was made and, like a refusal, leaves
  // the budget and the clock alone.
  auto *graphic = static_cast<rt_Graphic *>(std::malloc(sizeof(rt_Graphic)));
  if (!graphic) return refuse(ENOMEM);
  graphic->cost = cost;
  for (int v = rt::kColourVariants - 1; v >= 0; --v) {
    BITMAP *bitmap = create_bitmap(width, height);
    if (!bitmap) {
      destroyVariants(graphic, v + 1);
      std::free(graphic);
      return refuse(ENOMEM);
    }
    graphic->bitmaps[v] = bitmap;
    uint8_t indexOf[kPixelValues];
    for (int32_t p = 0; p < kPixelValues; ++p) indexOf[p] = static_cast<uint8_t>(paletteIndex(mode, p, v));
    render(bitmap, indexOf, pixels, format);
    graphic->keys[v] = paletteIndex(mode, key & kPixelMask, v);
  }
  __rt_freememory -= cost;
  rt::charge(rt::kGraphicsMemory, width * height * kUploadCyclesPerPixel + kUploadCycles);
  return graphic;
}

void rt_FreeGraphic(rt_Graphic *handle) {
  if (!handle) return;
  destroyVariants(handle, 0);
  __rt_freememory += handle->cost;
  std::free(handle);
  rt::charge(rt::kGraphicsMemory, kFreeCycles);
}
}
