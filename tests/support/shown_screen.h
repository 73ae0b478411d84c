// What the screen shows, for the display's tests: where Allegro's X driver
// puts the picture in the window from its X image, the colours of that
// image (the library presents into it straight, past the screen bitmap);
// built without the X11 parts, the screen bitmap's through the palette.
#ifndef RTSIM_TESTS_SHOWN_SCREEN_H
#define RTSIM_TESTS_SHOWN_SCREEN_H

#include <cstdint>

namespace rttest {

// 0xRRGGBB, 8 bits a channel, at screen pixel (x, y).
uint32_t shownColour(int x, int y);
// The colour that palette index `index` shows now: its 6-bit levels
// widened to 8 bits as the X server shows them.
uint32_t colourOfIndex(int index);
// Puts a mark on screen row y of what is shown, and tells whether the
// whole row still shows it: a presentation that leaves the row alone
// leaves the mark.
void markShownRow(int y);
bool shownRowMarked(int y);

}  // namespace rttest

#endif
