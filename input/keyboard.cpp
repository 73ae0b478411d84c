/*
 * Keyboard matrix: the desktop keyboard read as 11 active-low rows of the
 * emulated machine's key matrix, straight from Allegro's key array; no
 * buffering. The matrix is the public list of keys (RT_KEY_MATRIX), laid
 * out here by row once, at compile time. Also the desktop keys outside the
 * matrix, for desktop tools, and the display switch's keys, for the clock.
 *
 * Which desktop key sits where is decided here alone: each key of the
 * matrix is named as Allegro names the desktop key (RT_KEY_ESC is KEY_ESC),
 * so the name makes the Allegro key code.
 *
 * Depends on Allegro's keyboard handler (installed by rt_Init) and the
 * cycle clock.
 */
#include <rtsim/rtsim.h>

#include "input/input.h"
#include "runtime/platform.h"
#include "runtime/session.h"

namespace {

constexpr int kBits = 8;
constexpr int kNoKey = 0;  // Allegro has no key code 0

struct Matrix {
  int code[RT_KEY_ROWS][kBits];  // Allegro key code by row and bit; bit 0 is never used
};

constexpr Matrix layOut() {
  Matrix m{};
#define RT_PLACE_KEY_(name, row, bit) m.code[row][bit] = KEY_##name;
  RT_KEY_MATRIX(RT_PLACE_KEY_)
#undef RT_PLACE_KEY_
  return m;
}

constexpr Matrix kMatrix = layOut();

// The Allegro key code of each RT_DESKTOP_KEY_, by its number.
constexpr int kDesktopKeys[] = {
    kNoKey,  KEY_PGUP, KEY_PGDN, KEY_HOME, KEY_END, KEY_INSERT, KEY_DEL, KEY_F1,  KEY_F2, KEY_F3,
    KEY_F4,  KEY_F5,   KEY_F6,   KEY_F7,   KEY_F8,  KEY_F9,     KEY_F10, KEY_F11, KEY_F12};
static_assert(sizeof kDesktopKeys / sizeof kDesktopKeys[0] == RT_DESKTOP_KEY_F12 + 1,
              "one Allegro key code for every desktop key");

}  // namespace

extern "C" {

int rt_ReadKeyboard(int row) {
  rt::charge(rt::kKeyReads, 1);
  // Compared unsigned, so a negative row is outside the matrix too.
  if (static_cast<unsigned>(row) >= RT_KEY_ROWS) return 0xFF;
  int down = 0;
  for (int bit = 0; bit < kBits; ++bit) {
    const int code = kMatrix.code[row][bit];
    if (code != kNoKey && key[code]) down |= 1 << bit;
  }
  return __rt_SessionRead(row, ~down & 0xFF);
}

bool __rt_DisplaySwitchKeysDown(void) { return key[KEY_ALT] && key[KEY_ENTER]; }

int __rt_CaptureKeysDown(void) { return (key[KEY_F6] ? rt::kScreenshotKey : 0) | (key[KEY_F8] ? rt::kRecordKey : 0); }

int rtSim_DesktopKeyDown(int desktopKey) {
  constexpr unsigned kCount = sizeof kDesktopKeys / sizeof kDesktopKeys[0];
  // Compared unsigned, so a negative number is no key too.
  if (static_cast<unsigned>(desktopKey) >= kCount || kDesktopKeys[desktopKey] == kNoKey) return 0;
  return key[kDesktopKeys[desktopKey]] ? -1 : 0;
}
}
