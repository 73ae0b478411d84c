/*
 * The kit, private side: what its parts reach of each other (rtk_Close,
 * the outline's sides). C++ only.
 */
#ifndef RTSIM_KIT_PRIVATE_H
#define RTSIM_KIT_PRIVATE_H

#include <rtsim/rtsim_kit.h>

namespace rtk {
// Frees the font's graphics (kit/text.cpp); 1 cycle each.
void freeFont();
// Fills the part on the screen of a rectangle anywhere (rtk_FillRect).
void fillRect(int64_t x, int64_t y, int64_t w, int64_t h, int colour);
// Frees the rectangles' graphics (kit/rectangles.cpp); 1 cycle each.
void freeDots();
}  // namespace rtk

#endif  // RTSIM_KIT_PRIVATE_H
