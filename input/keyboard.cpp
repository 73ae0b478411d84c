/*
 * Keyboard matrix: the desktop keyboard read as 11 active-low rows of the
 * emulated machine's key matrix, straight from Allegro's key array; no
 * buffering. Depends on Allegro's keyboard handler (installed by rt_Init)
 * and the cycle clock.
 */
#include "runtime/runtime_private.h"

namespace {

constexpr int kRows = 11;
constexpr int kNoKey = 0;  // Allegro has no key code 0

// Key codes by row, bit 7 first; bit 0 is never used. Each pair of rows
// splits one desktop keyboard row, bit 7 nearest the middle; row 10 holds
// the arrow keys.
constexpr int kMatrix[kRows][8] = {
    {KEY_6, KEY_5, KEY_4, KEY_3, KEY_2, KEY_1, KEY_ESC, kNoKey},
    {KEY_7, KEY_8, KEY_9, KEY_0, KEY_MINUS, KEY_EQUALS, KEY_BACKSPACE, kNoKey},
    {KEY_Y, KEY_T, KEY_R, KEY_E, KEY_W, KEY_Q, KEY_TAB, kNoKey},
    {KEY_U, KEY_I, KEY_O, KEY_P, KEY_OPENBRACE, KEY_CLOSEBRACE, KEY_ENTER, kNoKey},
    {KEY_H, KEY_G, KEY_F, KEY_D, KEY_S, KEY_A, kNoKey, kNoKey},
    {KEY_J, KEY_K, KEY_L, KEY_COLON, KEY_QUOTE, KEY_TILDE, kNoKey, kNoKey},
    {KEY_B, KEY_V, KEY_C, KEY_X, KEY_Z, KEY_BACKSLASH, KEY_LSHIFT, kNoKey},
    {KEY_N, KEY_M, KEY_COMMA, KEY_STOP, KEY_SLASH, KEY_RSHIFT, kNoKey, kNoKey},
    {KEY_SPACE, KEY_ALT, KEY_LCONTROL, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey},
    {KEY_ALTGR, KEY_RCONTROL, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey},
    {KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_LEFT, kNoKey, kNoKey, kNoKey, kNoKey},
};

}  // namespace

extern "C" int rt_ReadKeyboard(int row) {
  rt_WaitCycles(1);
  // Compared unsigned, so a negative row is outside the matrix too.
  if (static_cast<unsigned>(row) >= kRows) return 0xFF;
  int down = 0;
  for (int bit = 0; bit < 8; ++bit) {
    const int code = kMatrix[row][7 - bit];
    if (code != kNoKey && key[code]) down |= 1 << bit;
  }
  return ~down & 0xFF;
}
