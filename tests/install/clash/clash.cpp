// A user's C++ program on the installed rtsim whose own names are ones
// that Allegro 4 takes: the macros and types of clash.h, a class fix (as
// Allegro's C++ fixed-point class is called), functions and variables. It
// compiles only while rtsim's headers bring none of Allegro's names, and
// runs the library on the desktop for a few frames, then checks that its
// own names kept their own meaning.
//
// A C++ function's symbol carries its argument types, so the global
// functions here cannot meet Allegro's C functions of the same names at
// link time. Variables carry no such mark: a global one under the name of
// one of Allegro's would take the place of Allegro's own (clash.c says
// more), so they live in the game's namespace.
#include <rtsim/rtsim.h>
#include <rtsim/rtsim_main.h>

#include <string>

#include "clash.h"

class fix {
 public:
  explicit fix(double v) : value_(v) {}
  fix operator+(fix other) const { return fix(value_ + other.value_); }
  double value() const { return value_; }

 private:
  double value_;
};

namespace game {
int key[RT_KEY_ROWS];
int screen = 7;
std::string font = "big";
int mouse_x = -1;
}  // namespace game

int calls;
void rest(unsigned ms) { calls += static_cast<int>(ms); }
void clear(BITMAP &b) {
  b.w = b.h = 0;
  calls++;
}
int line(int x0, int x1) { return calls++, x1 - x0; }
fixed rect(fixed a, fixed b) { return calls++, fixed{a.whole + b.whole, a.eighths + b.eighths}; }
void textout(const std::string &text) {
  calls++;
  (void)text;
}
int vsync() { return ++calls; }

int main() {
  if (!rt_Init()) {
    std::fputs("clash: no display mode could be opened\n", stderr);
    rt_Exit();
    return 1;
  }
  static const uint8_t pixels[4] = {1, 2, 3, 4};
  rt_Graphic *graphic = rt_UploadGraphic(RT_MODE_TINT, pixels, RT_FORMAT_BYTE, 4, 1, 0);
  for (int frame = 0; frame < 10; ++frame) {
    rt_MaskedBlit(graphic, frame, RT_FIX(frame), 0, RT_FIX(2), RT_FIX(2), 0, 0);
    for (int row = 0; row < RT_KEY_ROWS; ++row) game::key[row] = rt_ReadKeyboard(row);
    ay_Write(AY_SELECT_PORT, AY_VOLUME_B);
    ay_Write(AY_DATA_PORT, frame);
    rt_Flip();
  }
  ay_Write(AY_SELECT_PORT, AY_VOLUME_B);
  const int volume = ay_Read();
  rt_FreeGraphic(graphic);
  rt_Exit();

  BITMAP bitmap{320, 240};
  clear(bitmap);
  const fixed corner = rect(fixed{1, 2}, fixed{3, 4});
  textout(game::font);
  rest(0);
  int wrong = own_macros_wrong();
  if ((fix(1.5) + fix(2)).value() != 3.5) wrong++, std::fputs("clash: fix is not the program's own\n", stderr);
  if (!graphic || volume != 9) wrong++, std::fputs("clash: the library did not work\n", stderr);
  if (game::key[8] != 0xFF) wrong++, std::fputs("clash: a key read as down\n", stderr);
  if (game::screen != 7 || game::mouse_x != -1 || game::font != "big") {
    wrong++, std::fputs("clash: own variable changed\n", stderr);
  }
  if (bitmap.w != 0 || corner.whole != 4 || line(2, 5) != 3 || vsync() != 5) {
    wrong++, std::fprintf(stderr, "clash: own functions called %d times, not 5\n", calls);
  }
  if (wrong) return 1;
  std::puts("clash: ok");
  return 0;
}
END_OF_MAIN()
