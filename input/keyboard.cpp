/*
 * Keyboard matrix: the desktop keyboard read as 11 active-low rows of the
 * emulated machine's key matrix, straight from Allegro's key array; no
 * buffering. The matrix is the public list of keys (RT_KEY_MATRIX), laid
 * out here by row once, at compile time.
 *
 * Depends on Allegro's keyboard handler (installed by rt_Init) and the
 * cycle clock.
 */
#include "rtsim.h"

namespace {

constexpr int kBits = 8;
constexpr int kNoKey = 0;  // Allegro has no key code 0

struct Matrix {
  int code[RT_KEY_ROWS][kBits];  // Allegro key code by row and bit; bit 0 is never used
};

constexpr Matrix layOut() {
  Matrix m{};
#define RT_PLACE_KEY_(name, row, bit, keyCode) m.code[row][bit] = keyCode;
  RT_KEY_MATRIX(RT_PLACE_KEY_)
#undef RT_PLACE_KEY_
  return m;
}

constexpr Matrix kMatrix = layOut();

}  // namespace

extern "C" int rt_ReadKeyboard(int row) {
  rt_WaitCycles(1);
  // Compared unsigned, so a negative row is outside the matrix too.
  if (static_cast<unsigned>(row) >= RT_KEY_ROWS) return 0xFF;
  int down = 0;
  for (int bit = 0; bit < kBits; ++bit) {
    const int code = kMatrix.code[row][bit];
    if (code != kNoKey && key[code]) down |= 1 << bit;
  }
  return ~down & 0xFF;
}
