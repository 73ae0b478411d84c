/*
 * Keyboard matrix: the desktop keyboard read as 11 active-low rows of the
 * emulated machine's key matrix, from Allegro's key array, with the pads'
 * keys merged in (input/pads.cpp). The matrix is the public list of keys
 * (RT_KEY_MATRIX), laid out here by row once, at compile time. A key that
 * went down and up again between two reads of its row would be missed by
 * the key array alone: every press is also latched, from Allegro's
 * keyboard handler, and shows at the next read of its row, once. Also the
 * desktop keys outside the matrix, for desktop tools, and the display
 * switch (its keys, or a switch the browser's page asks for), for the clock.
 *
 * Which desktop key sits where is decided here alone: each key of the
 * matrix is named as Allegro names the desktop key (RT_KEY_ESC is KEY_ESC),
 * so the name makes the Allegro key code.
 *
 * Depends on Allegro's keyboard handler and its low-level callback
 * (installed by rt_Init), the pads and the cycle clock.
 */
#include <rtsim/rtsim.h>

#include <atomic>

#include "input/input.h"
#include "input/input_private.h"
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

// The matrix key (RT_KEY_*: row and mask) of each Allegro key code; 0 for
// the keys outside the matrix.
constexpr int kCodes = 0x80;  // Allegro's key codes take 7 bits
struct Places {
  int key[kCodes];
};

constexpr Places placeAll() {
  Places p{};
#define RT_PLACE_CODE_(name, row, bit) p.key[KEY_##name] = RT_KEY_##name;
  RT_KEY_MATRIX(RT_PLACE_CODE_)
#undef RT_PLACE_CODE_
  return p;
}

constexpr Places kPlaces = placeAll();

// Presses not yet read, by row: set by the keyboard handler's thread (the
// desktop's input thread) and the pads, taken whole by the row's next read.
// One word a row, changed only by single atomic operations, as the timer's
// count: no lock.
std::atomic<uint8_t> latched[RT_KEY_ROWS];
static_assert(std::atomic<uint8_t>::is_always_lock_free, "the keyboard handler's thread takes no lock");

// Allegro's low-level keyboard callback: the key code, with bit 7 set for a
// release. Only presses are latched; a release leaves the press for the
// next read.
constexpr int kReleased = kCodes;
void latchPress(int scancode) {
  if (scancode & kReleased) return;
  const int place = kPlaces.key[scancode & (kCodes - 1)];
  if (place) rt::latchKeys(RT_KEY_ROW(place), RT_KEY_MASK(place));
}

// A request of the page's full-screen button, or of the browser leaving full
// screen by itself, taken by the next frame boundary's look.
std::atomic<bool> switchAsked;

// The Allegro key code of each RT_DESKTOP_KEY_, by its number.
constexpr int kDesktopKeys[] = {kNoKey, KEY_PGUP, KEY_PGDN, KEY_HOME, KEY_END, KEY_INSERT, KEY_DEL,
                                KEY_F1, KEY_F2,   KEY_F3,   KEY_F4,   KEY_F5,  KEY_F6,     KEY_F7,
                                KEY_F8, KEY_F9,   KEY_F10,  KEY_F11,  KEY_F12};
static_assert(sizeof kDesktopKeys / sizeof kDesktopKeys[0] == RT_DESKTOP_KEY_F12 + 1,
              "one Allegro key code for every desktop key");

}  // namespace

namespace rt {

void latchKeys(int row, int mask) { latched[row].fetch_or(static_cast<uint8_t>(mask)); }

}  // namespace rt

extern "C" {

void __rt_StartInput(void) {
  keyboard_lowlevel_callback = latchPress;
  rt::startPads();
}

int rt_ReadKeyboard(int row) {
  rt::charge(rt::kKeyReads, 1);
  rt::lookAfterPads();
  // Compared unsigned, so a negative row is outside the matrix too.
  if (static_cast<unsigned>(row) >= RT_KEY_ROWS) return 0xFF;
  // The pads' byte before the latch: their poll latches a press before
  // the byte shows it, so a press seen in the byte is taken from the latch
  // too, and does not show again at the next read.
  const int pads = rt::padKeysDown(row);
  int down = latched[row].exchange(0) | pads;
  for (int bit = 0; bit < kBits; ++bit) {
    const int code = kMatrix.code[row][bit];
    if (code != kNoKey && key[code]) down |= 1 << bit;
  }
  return __rt_SessionRead(row, ~down & 0xFF);
}

bool __rt_DisplaySwitchAsked(void) { return switchAsked.exchange(false); }

bool __rt_AltEnterDown(void) { return key[KEY_ALT] && key[KEY_ENTER]; }

void __rt_AskDisplaySwitch(void) { switchAsked.store(true); }

int __rt_CaptureKeysDown(void) { return (key[KEY_F6] ? rt::kScreenshotKey : 0) | (key[KEY_F8] ? rt::kRecordKey : 0); }

int rtSim_DesktopKeyDown(int desktopKey) {
  constexpr unsigned kCount = sizeof kDesktopKeys / sizeof kDesktopKeys[0];
  // Compared unsigned, so a negative number is no key too.
  if (static_cast<unsigned>(desktopKey) >= kCount || kDesktopKeys[desktopKey] == kNoKey) return 0;
  return key[kDesktopKeys[desktopKey]] ? -1 : 0;
}
}
