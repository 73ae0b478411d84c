#include "tests/support/gfx_double.h"

#include <dlfcn.h>

#include <algorithm>

#include <allegro.h>

namespace gfxdouble {

std::vector<Mode> tried;
int paletteCalls;
std::vector<void (*)(void)> closeButtons;
std::vector<int> cursors;

namespace {
std::vector<Mode> refused;
bool refuseEverything;
// Allegro's own mode setting installs a default palette and so on; only
// calls made from outside it are the library's.
bool insideModeSetting;

template <typename F>
F real(const char *name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

void reset() {
  tried.clear();
  refused.clear();
  refuseEverything = false;
  paletteCalls = 0;
  closeButtons.clear();
  cursors.clear();
}

void refuse(const Mode &m) { refused.push_back(m); }
void refuseAll() { refuseEverything = true; }

}  // namespace gfxdouble

using namespace gfxdouble;

extern "C" int set_gfx_mode(int card, int w, int h, int v_w, int v_h) {
  // Allegro's own shut-down switches to text mode; that is not a test's concern.
  const Mode m{card, w, h};
  if (card != GFX_TEXT) {
    tried.push_back(m);
    if (refuseEverything || std::find(refused.begin(), refused.end(), m) != refused.end()) return -1;
  }
  insideModeSetting = true;
  const int result = real<int (*)(int, int, int, int, int)>("set_gfx_mode")(card, w, h, v_w, v_h);
  insideModeSetting = false;
  return result;
}

extern "C" void set_palette_range(const RGB *p, int from, int to, int retracesync) {
  if (!insideModeSetting) ++paletteCalls;
  real<void (*)(const RGB *, int, int, int)>("set_palette_range")(p, from, to, retracesync);
}

extern "C" int set_close_button_callback(void (*proc)(void)) {
  if (!insideModeSetting) closeButtons.push_back(proc);
  return real<int (*)(void (*)(void))>("set_close_button_callback")(proc);
}

extern "C" void select_mouse_cursor(int cursor) {
  if (!insideModeSetting) cursors.push_back(cursor);
  real<void (*)(int)>("select_mouse_cursor")(cursor);
}
