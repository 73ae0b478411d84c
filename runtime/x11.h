/*
 * Runtime core, the parts that reach past Allegro into X11, built only
 * with RTSIM_X11 (on by default on the desktop): the presentation in one
 * pass through Allegro's X driver, and the shared memory of its X image
 * (x11_presentation.cpp), the handler of a lost display
 * (x11_lost_display.cpp), the window's icon across mode changes
 * (x11_icon.cpp) and the background thread that handles the X input
 * (x11_background.cpp). Nothing else in the library
 * includes Allegro's X driver header or Xlib.
 *
 * Built without them (-DRTSIM_X11=OFF, as where Allegro has no X driver),
 * the library presents the changed rows through stretch_blit, and a lost
 * display is left to Xlib's own handler, which ends the process through
 * exit(), every mode change leaves the icon that Allegro made for the
 * last one in the X server, and a process killed, where Allegro's X driver
 * does run, leaves its X image's shared memory segment in the system. C++
 * only.
 */
#ifndef RTSIM_X11_H
#define RTSIM_X11_H

#include "runtime/platform.h"

#if RTSIM_X11
extern "C" {
// Puts picture rows [first, end) on the screen, each row and column
// `scale` (1 or 2) times, in one pass through Allegro's X driver. Called
// between acquire_bitmap(screen) and release_bitmap(screen). False, having
// done nothing, when the driver in use is not Allegro's X driver.
bool __rt_PresentRowsX11(BITMAP *picture, int first, int end, int scale);
// Sends the server the requests of the rows put, at once. Called before
// release_bitmap(screen), under the X lock that acquiring it took.
void __rt_FlushX11(void);
// Makes the presentation's table of the server's pixels from the palette
// just set, for the visual of the mode just opened.
void __rt_SetPaletteX11(const PALETTE palette);
// Sets the library's own handler of a lost connection to the X server: the
// process ends at once, with status 1 and one line on standard error.
void __rt_HandleLostDisplay(void);
// After a mode change: marks the System V shared memory segment that
// Allegro's X driver may keep the X image in for removal, so that it goes
// with the last process attached to it. Allegro removes it only when it
// destroys the image: a process that ends otherwise (killed by a second end
// signal, ended at once for a lost display, crashed) would leave it in the
// system until the next boot, 1.2 MB each, until the kernel's table of
// segments is full and no program can have one.
void __rt_MarkImageForRemoval(void);
// Right after allegro_init: the background thread that runs the X
// driver's input handling and the sound driver's mixing becomes the
// library's own, which wakes when there is something to do instead of
// every millisecond.
void __rt_ReplaceBackgroundThread(void);
// After a mode change: frees the window icons that Allegro's X driver made
// for earlier modes and that no window names any more.
void __rt_FreeReplacedIcons(void);
}
#endif

#endif  // RTSIM_X11_H
