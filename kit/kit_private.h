/*
 * The kit, private side: what its parts reach of each other (rtk_Close,
 * the outline's sides), and the platform's half of the save slot. C++ only.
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
// The save slot's storage (kit/save_files.cpp, kit/save_web.cpp), given a
// name and a size that kit/save.cpp checked. storeSlot: whether all
// `size` bytes are kept, replacing what the name held (on failure the
// slot is as it was). loadSlot: how many bytes it copied into `data`, at
// most `size`; -1 when the name holds nothing that can be read.
bool storeSlot(const char *name, const void *data, int size);
int loadSlot(const char *name, void *data, int size);
}  // namespace rtk

#endif  // RTSIM_KIT_PRIVATE_H
