/*
 * Sixteen pixels at a time, in the compiler's portable vector type, for
 * the blitter's spans and the presentation's doubled rows: vector code in
 * every build, not only where the optimiser happens to vectorise a loop.
 * It sits below every subsystem (base/ depends on nothing of the
 * library's), so that graphics and the presentation share it without one
 * reaching into the other. C++ only.
 */
#ifndef RTSIM_PIXEL_VECTORS_H
#define RTSIM_PIXEL_VECTORS_H

#include <cstdint>
#include <cstring>

namespace rt {

typedef uint8_t PixelVector __attribute__((vector_size(16)));
constexpr int kVectorPixels = sizeof(PixelVector);

inline PixelVector loadPixels(const uint8_t *from) {
  PixelVector v;
  std::memcpy(&v, from, sizeof v);
  return v;
}

// Sixteen pixels at twice the width: each one twice, the first eight of
// them making `low` and the last eight `high`.
struct DoubledPixels {
  PixelVector low, high;
};

inline DoubledPixels doubled(PixelVector v) {
  return {__builtin_shufflevector(v, v, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7),
          __builtin_shufflevector(v, v, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15)};
}

}  // namespace rt

#endif  // RTSIM_PIXEL_VECTORS_H
