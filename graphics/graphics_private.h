/*
 * Graphics, private: the graphic record and the graphics memory budget.
 * C++ only.
 */
#ifndef RTSIM_GRAPHICS_PRIVATE_H
#define RTSIM_GRAPHICS_PRIVATE_H

#include <cstdint>

#include "rtsim.h"

namespace rt {
constexpr int32_t kGraphicsMemoryBytes = 65536;
}

extern "C" {
extern int32_t __rt_freememory;
}

#endif  // RTSIM_GRAPHICS_PRIVATE_H
