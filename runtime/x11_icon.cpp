/*
 * The window's icon across mode changes. Allegro's X driver makes the
 * window's icon (its pixmap and mask) anew at every set_gfx_mode and names
 * the new one in the window's hints, but never frees the one it named
 * before: each display switch would leave two pixmaps in the X server for
 * as long as the program runs. After each mode change the library frees
 * the icon pixmaps that no window of the program names any more.
 *
 * Built with RTSIM_X11 only. Depends on Allegro's X driver (xalleg.h: its
 * display and windows) and Xlib's window-manager hints.
 */
#include <X11/Xutil.h>

#include "runtime/x11.h"

#include <xalleg.h>

namespace {

// Each of the driver's three windows names at most an icon and its mask.
// A fixed list: the library links no C++ run-time library.
constexpr int kMostIcons = 6;

struct Icons {
  Pixmap pixmaps[kMostIcons];
  int count;

  bool contains(Pixmap p) const {
    for (int i = 0; i < count; ++i)
      if (pixmaps[i] == p) return true;
    return false;
  }
};

// The icon pixmaps that windows of the program named after the last mode
// change. Allegro keeps none of them itself.
Icons named;

// The icon pixmaps that the window's hints name now.
void addIconsOf(Window window, Icons &icons) {
  if (!window) return;
  XWMHints *hints = XGetWMHints(_xwin.display, window);
  if (!hints) return;
  if ((hints->flags & IconPixmapHint) && hints->icon_pixmap) icons.pixmaps[icons.count++] = hints->icon_pixmap;
  if ((hints->flags & IconMaskHint) && hints->icon_mask) icons.pixmaps[icons.count++] = hints->icon_mask;
  XFree(hints);
}

}  // namespace

extern "C" void __rt_FreeReplacedIcons(void) {
  if (!gfx_driver || !(gfx_driver->id == GFX_XWINDOWS || gfx_driver->id == GFX_XWINDOWS_FULLSCREEN)) return;
  // Acquiring the X driver's screen takes Allegro's X lock, under which its
  // X input thread uses the same connection.
  acquire_bitmap(screen);
  Icons now{};
  addIconsOf(_xwin.wm_window, now);
  addIconsOf(_xwin.fs_window, now);
  addIconsOf(_xwin.window, now);
  for (int i = 0; i < named.count; ++i)
    if (!now.contains(named.pixmaps[i])) XFreePixmap(_xwin.display, named.pixmaps[i]);
  named = now;
  release_bitmap(screen);
}
