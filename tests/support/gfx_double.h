// Test double for Allegro's mode setting: records every set_gfx_mode call
// and refuses the modes a test names; accepted modes go on to the real
// Allegro call. Also records the calls that must follow a successful mode
// change (palette, close-button callback, mouse cursor).
#ifndef RTSIM_TESTS_GFX_DOUBLE_H
#define RTSIM_TESTS_GFX_DOUBLE_H

#include <vector>

namespace gfxdouble {

struct Mode {
  int card, w, h;
  bool operator==(const Mode &o) const { return card == o.card && w == o.w && h == o.h; }
};

extern std::vector<Mode> tried;
extern int paletteCalls;
extern std::vector<void (*)(void)> closeButtons;  // the callbacks set
extern std::vector<int> cursors;

void reset();               // forget the record, accept every mode
void refuse(const Mode &);  // make this mode fail
void refuseAll();

}  // namespace gfxdouble

#endif
