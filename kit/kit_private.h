/*
 * The kit, private side: what rtk_Close reaches of its parts. C++ only.
 */
#ifndef RTSIM_KIT_PRIVATE_H
#define RTSIM_KIT_PRIVATE_H

#include <rtsim/rtsim_kit.h>

namespace rtk {
// Frees the font's graphics (kit/text.cpp); 1 cycle each.
void freeFont();
// Frees the rectangles' graphics (kit/rectangles.cpp); 1 cycle each.
void freeDots();
}  // namespace rtk

#endif  // RTSIM_KIT_PRIVATE_H
