/*
 * Graphics, the door for the runtime: the graphics memory budget, which
 * start-up fills. C++ only.
 */
#ifndef RTSIM_GRAPHICS_H
#define RTSIM_GRAPHICS_H

#include <cstdint>

#include <rtsim/rtsim.h>

namespace rt {
constexpr int32_t kGraphicsMemoryBytes = RT_GRAPHICS_MEMORY;
}  // namespace rt

extern "C" {
// Bytes of graphics memory still free, at half a byte a pixel.
extern int32_t __rt_freememory;
}

#endif  // RTSIM_GRAPHICS_H
