/*
 * A 6-bit palette level as a screen shows it in 8 bits: its top two bits
 * repeated below, as Allegro widens a level for a true-colour screen. The
 * one widening of the desktop's X11 presentation, the browser's canvas and
 * the capture files, so that all three show the same colours. Below every
 * subsystem (base/ depends on nothing of the library's). C++ only.
 */
#ifndef RTSIM_SHOWN_LEVEL_H
#define RTSIM_SHOWN_LEVEL_H

#include <cstdint>

namespace rt {

constexpr uint8_t ShownLevel(int level) { return static_cast<uint8_t>((level & 63) << 2 | (level & 63) >> 4); }

}  // namespace rt

#endif  // RTSIM_SHOWN_LEVEL_H
