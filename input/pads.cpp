/*
 * Pads: up to four gamepads read through Allegro's joystick calls and
 * merged into the key matrix, so that a program plays with a pad unchanged.
 * Each button and each direction of each axis presses one matrix key, by a
 * map that the program may change (rtSim_MapPadButton, rtSim_MapPadAxis);
 * the default is the browser's standard layout: the d-pad and the left
 * stick are the arrows, the south button (A) is Space, the east (B) Left
 * Ctrl, the west (X) Z, the north (Y) X, start Enter. All pads press the
 * same keys. In the browser the web layer gives Allegro's joystick calls on
 * the Gamepad API.
 *
 * The pads are polled at most once a frame, at the first read of the
 * matrix in it, on the program's thread: what changed since the last poll
 * counts, and a press seen there is latched for its row as a key's is, so
 * that a row read less often still sees it. A press and release both
 * between two polls are lost (Allegro's joystick driver keeps only the
 * state).
 *
 * Allegro's Linux joystick driver keeps a pad's last state when the pad is
 * pulled out, and never finds a pad plugged in later. So once a second the
 * library looks for each pad's device by its name (as the driver found it):
 * a pad whose device is gone is read no more, and its keys are let go; and
 * while no pad is there (none was found, or all are gone) the driver is
 * started anew, to find the pads plugged in meanwhile.
 *
 * Depends on Allegro's joystick calls and configuration, the file system's
 * names, the cycle clock's frames and the keyboard matrix's latch.
 */
#include <rtsim/rtsim.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "input/input_private.h"
#include "runtime/runtime_private.h"

namespace {

constexpr int kPads = 4;
// The map's numbers: a pad's buttons, and its axes counted across its
// sticks in order (two sticks of two for the standard layout).
constexpr int kButtons = RT_PAD_BUTTONS;
constexpr int kAxes = RT_PAD_AXES;
static_assert(kButtons <= MAX_JOYSTICK_BUTTONS, "every button of the map is one of Allegro's");

// An axis's position runs from -128 to 128. Its direction is pressed
// beyond half of that travel, and released only once the stick is back
// within three eighths of it: the band between keeps a stick held near
// the half from flickering its key (left to us: the travel's figures).
constexpr int kTravel = 128;
constexpr int kPressBeyond = kTravel / 2;
constexpr int kReleaseWithin = kTravel * 3 / 8;

struct Map {
  int button[kButtons];
  int axis[kAxes][2];  // the keys of the negative and the positive direction
};

constexpr Map defaultMap() {
  Map m{};
  m.button[RT_PAD_SOUTH] = RT_KEY_SPACE;
  m.button[RT_PAD_EAST] = RT_KEY_LCONTROL;
  m.button[RT_PAD_WEST] = RT_KEY_Z;
  m.button[RT_PAD_NORTH] = RT_KEY_X;
  m.button[RT_PAD_START] = RT_KEY_ENTER;
  m.button[RT_PAD_UP] = RT_KEY_UP;
  m.button[RT_PAD_DOWN] = RT_KEY_DOWN;
  m.button[RT_PAD_LEFT] = RT_KEY_LEFT;
  m.button[RT_PAD_RIGHT] = RT_KEY_RIGHT;
  m.axis[RT_PAD_LEFT_X][0] = RT_KEY_LEFT;
  m.axis[RT_PAD_LEFT_X][1] = RT_KEY_RIGHT;
  m.axis[RT_PAD_LEFT_Y][0] = RT_KEY_UP;
  m.axis[RT_PAD_LEFT_Y][1] = RT_KEY_DOWN;
  return m;
}

Map map = defaultMap();

bool wanted;     // the start-up asked for the pads
bool installed;  // and Allegro's driver found some
bool polledOnce;
uint32_t polledFrame;  // the cycle total at the start of the frame of the last poll
// Each pad's device, as Allegro's driver opened it ("" when unknown: it
// is never taken for gone), and whether it is gone.
constexpr int kNameRoom = 256;
char device[kPads][kNameRoom];
bool gone[kPads];
constexpr int kPollsBetweenLooks = RT_FRAMES_PER_SECOND;
int pollsToLook;
// Each pad's axes: -1, 0 or 1, the direction held.
int8_t held[kPads][kAxes];
// The matrix keys that the pads held at the last poll, by row (down bits).
uint8_t down[RT_KEY_ROWS];

// One key of the matrix, or 0 for none.
constexpr int kMatrixKeys[] = {
#define RT_KEY_LISTED_(name, row, bit) RT_KEY_##name,
    RT_KEY_MATRIX(RT_KEY_LISTED_)
#undef RT_KEY_LISTED_
};

bool isKeyOrNone(int key) {
  if (key == 0) return true;
  for (int k : kMatrixKeys)
    if (k == key) return true;
  return false;
}

void press(uint8_t (&rows)[RT_KEY_ROWS], int key) {
  if (key) rows[RT_KEY_ROW(key)] |= static_cast<uint8_t>(RT_KEY_MASK(key));
}

// The direction of an axis at `pos`, from the one it held: a driver's
// value beyond the travel counts as the travel's end.
int8_t direction(int pos, int8_t was) {
  pos = std::clamp(pos, -kTravel, kTravel);
  if (was > 0 && pos > kReleaseWithin) return 1;
  if (was < 0 && pos < -kReleaseWithin) return -1;
  if (pos > kPressBeyond) return 1;
  if (pos < -kPressBeyond) return -1;
  return 0;
}

bool exists(const char *path) {
  struct stat s;
  return *path && stat(path, &s) == 0;
}

// The device that the driver opens for pad `pad`: the one the configuration
// names (joystick_device_N), else the first of the kernel's two names that
// is there.
void findDevice(int pad) {
  char item[32];
  std::snprintf(item, sizeof item, "joystick_device_%d", pad);
  const char *named = get_config_string("joystick", item, nullptr);
  if (named) {
    std::snprintf(device[pad], kNameRoom, "%s", named);
  } else {
    std::snprintf(device[pad], kNameRoom, "/dev/input/js%d", pad);
    if (!exists(device[pad])) std::snprintf(device[pad], kNameRoom, "/dev/js%d", pad);
  }
  if (!exists(device[pad])) device[pad][0] = '\0';
}

// Starts Allegro's driver. A machine without a pad, or whose pad's driver
// fails, runs on without: Allegro then installs its driver of no joystick,
// which would answer every later install, so it goes first.
void install() {
  remove_joystick();
  installed = install_joystick(JOY_TYPE_AUTODETECT) == 0 && num_joysticks > 0;
  for (int pad = 0; pad < kPads; ++pad) {
    gone[pad] = false;
    std::fill(held[pad], held[pad] + kAxes, 0);
    if (installed && pad < num_joysticks) {
      findDevice(pad);
    } else {
      device[pad][0] = '\0';
    }
  }
}

bool allGone() {
  for (int pad = 0; pad < std::min(num_joysticks, kPads); ++pad)
    if (!gone[pad]) return false;
  return true;
}

void lookForPads() {
  if (--pollsToLook > 0) return;
  pollsToLook = kPollsBetweenLooks;
  for (int pad = 0; pad < kPads; ++pad)
    if (device[pad][0] && !exists(device[pad])) gone[pad] = true;
  if (!installed || allGone()) install();
}

void readPad(int pad, uint8_t (&rows)[RT_KEY_ROWS]) {
  const JOYSTICK_INFO &j = joy[pad];
  // A pad may have fewer buttons or axes than the map names, or more.
  const int buttons = std::clamp(j.num_buttons, 0, kButtons);
  for (int b = 0; b < buttons; ++b)
    if (j.button[b].b) press(rows, map.button[b]);
  int axis = 0;
  const int sticks = std::clamp(j.num_sticks, 0, MAX_JOYSTICK_STICKS);
  for (int s = 0; s < sticks; ++s) {
    const int axes = std::clamp(j.stick[s].num_axis, 0, MAX_JOYSTICK_AXIS);
    for (int a = 0; a < axes && axis < kAxes; ++a, ++axis) {
      held[pad][axis] = direction(j.stick[s].axis[a].pos, held[pad][axis]);
      if (held[pad][axis]) press(rows, map.axis[axis][held[pad][axis] > 0]);
    }
  }
}

}  // namespace

namespace rt {

void startPads() {
  wanted = true;
  if (installed) return;
  install();
  pollsToLook = kPollsBetweenLooks;
}

void pollPads() {
  if (!wanted) return;
  const uint32_t frame = __rt_TotalCycles - static_cast<uint32_t>(__rt_expendedcycles);
  if (polledOnce && frame == polledFrame) return;
  polledOnce = true;
  polledFrame = frame;
  uint8_t now[RT_KEY_ROWS] = {};
  lookForPads();
  if (installed && poll_joystick() == 0) {
    const int pads = std::min(num_joysticks, kPads);
    for (int pad = 0; pad < pads; ++pad)
      if (!gone[pad]) readPad(pad, now);
  }
  for (int row = 0; row < RT_KEY_ROWS; ++row) {
    const int pressed = now[row] & ~down[row];
    if (pressed) latchKeys(row, pressed);
    down[row] = now[row];
  }
}

int padKeysDown(int row) { return down[row]; }

}  // namespace rt

extern "C" {

int rtSim_MapPadButton(int button, int key) {
  // Compared unsigned, so a negative number is no button.
  if (static_cast<unsigned>(button) >= kButtons || !isKeyOrNone(key)) return 0;
  map.button[button] = key;
  return -1;
}

int rtSim_MapPadAxis(int axis, int negativeKey, int positiveKey) {
  if (static_cast<unsigned>(axis) >= kAxes || !isKeyOrNone(negativeKey) || !isKeyOrNone(positiveKey)) return 0;
  map.axis[axis][0] = negativeKey;
  map.axis[axis][1] = positiveKey;
  return -1;
}
}
