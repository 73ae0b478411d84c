/*
 * The web layer, private side: what its files share. The layer stands in
 * for Allegro in the browser (include/allegro.h declares the part of
 * Allegro that the library calls); the page's own script (page/rtsim.js)
 * holds its JavaScript half: the canvas, Web Audio, full screen and the
 * page's controls. C++ only.
 */
#ifndef RTSIM_WEB_WEB_H
#define RTSIM_WEB_WEB_H

#include <cstdint>

namespace web {

// Milliseconds on the browser's clock.
double now();

// Hands the program what came in while it ran: the timer's ticks that fell
// due. Every call of the layer that a program's loop makes often runs it,
// so that the timer counts as if it ran beside the program.
void catchUp();

// Releases every key, as when the page loses the focus.
void releaseAllKeys();

// Starts the page's side of the layer once: its event handlers.
void startPage();

}  // namespace web

#endif  // RTSIM_WEB_WEB_H
