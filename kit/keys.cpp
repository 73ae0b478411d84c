/*
 * Keys: the whole key matrix read once a frame, and each key's state
 * answered from the last two reads, so that a press shows once, on the
 * frame it went down. The matrix's own list of keys (RT_KEY_MATRIX) gives
 * the keys and, with a few words for keys whose sign the font would not
 * make plain, their names.
 *
 * Depends on rtsim's rt_ReadKeyboard alone.
 */
#include <cstring>

#include <rtsim/rtsim_kit.h>

namespace {

// Rows of down bits (the matrix is active low) at the last poll and the
// one before; all up before the first.
uint8_t now[RT_KEY_ROWS], before[RT_KEY_ROWS];

struct Name {
  int key;
  const char *name;
};

// The desktop key's name, from its constant's: the keys of one letter or
// digit, and the words, stand as they are.
constexpr Name kNames[] = {
#define RTK_NAME_(name, row, bit) {RT_KEY_##name, #name},
    RT_KEY_MATRIX(RTK_NAME_)
#undef RTK_NAME_
};

// The names that read better as the key's sign or in words.
constexpr Name kShown[] = {
    {RT_KEY_MINUS, "-"},
    {RT_KEY_EQUALS, "="},
    {RT_KEY_OPENBRACE, "["},
    {RT_KEY_CLOSEBRACE, "]"},
    {RT_KEY_COLON, ";"},
    {RT_KEY_QUOTE, "'"},
    {RT_KEY_TILDE, "`"},
    {RT_KEY_BACKSLASH, "\\"},
    {RT_KEY_COMMA, ","},
    {RT_KEY_STOP, "."},
    {RT_KEY_SLASH, "/"},
    {RT_KEY_LSHIFT, "LEFT SHIFT"},
    {RT_KEY_RSHIFT, "RIGHT SHIFT"},
    {RT_KEY_LCONTROL, "LEFT CTRL"},
    {RT_KEY_RCONTROL, "RIGHT CTRL"},
    {RT_KEY_ALTGR, "ALT GR"},
};

// A key is a row and one bit; a bit that no key has never reads as down.
bool inMatrix(int key) {
  const int mask = RT_KEY_MASK(key);
  return key > 0 && RT_KEY_ROW(key) < RT_KEY_ROWS && mask != 0 && (mask & (mask - 1)) == 0;
}

bool downIn(const uint8_t (&rows)[RT_KEY_ROWS], int key) {
  return inMatrix(key) && (rows[RT_KEY_ROW(key)] & RT_KEY_MASK(key));
}

}  // namespace

extern "C" {

void rtk_PollKeys(void) {
  std::memcpy(before, now, sizeof now);
  for (int row = 0; row < RT_KEY_ROWS; ++row) now[row] = static_cast<uint8_t>(~rt_ReadKeyboard(row));
}

int rtk_KeyDown(int key) { return downIn(now, key) ? -1 : 0; }

int rtk_KeyPressed(int key) { return downIn(now, key) && !downIn(before, key) ? -1 : 0; }

int rtk_KeyReleased(int key) { return !downIn(now, key) && downIn(before, key) ? -1 : 0; }

int rtk_AnyKeyPressed(void) {
  for (const Name &k : kNames)
    if (rtk_KeyPressed(k.key)) return k.key;
  return 0;
}

const char *rtk_KeyName(int key) {
  for (const Name &k : kShown)
    if (k.key == key) return k.name;
  for (const Name &k : kNames)
    if (k.key == key) return k.name;
  return "";
}
}
