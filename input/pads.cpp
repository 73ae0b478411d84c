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
 * Taps: Allegro's Linux joystick driver keeps only each pad's state, and a
 * poll folds every event that came since the last one into it, so a press
 * and release both between two polls are lost. The matrix's reads come
 * once a frame or less, so the pads are polled not there but at every tick
 * of the library's 250 Hz timer (rt::tickPads), a wake that the library
 * has anyway: five polls a frame, on the timer's thread. A press seen at a
 * poll is latched for its row as a key's is, and shows at the row's next
 * read, once, however briefly it was held after; only a press and release
 * both within one tick (4 ms, about the 4 to 8 ms at which usual USB pads
 * report at all) are still lost. The reads take the pads' keys from one
 * byte a row, stored whole by the poll.
 *
 * One thread polls: Allegro's joystick calls and joy[] are not made for
 * two. The timer's poll holds a gate (an atomic flag) while it runs; the
 * program's thread takes the same gate only for what changes the driver's
 * state (the start-up, the look for pads below, a change of the map, the
 * end), and a tick that finds it taken skips its poll. As the program
 * ends, a poll under way is waited for and no later one runs, before
 * Allegro removes the driver. In the browser the web layer hands the
 * timer's ticks on the program's own thread (and reads the Gamepad API
 * once for a burst of them).
 *
 * Allegro's Linux joystick driver keeps a pad's last state when the pad is
 * pulled out, and never finds a pad plugged in later. So once a second the
 * library looks for each pad's device by its name (as the driver found it):
 * a pad whose device is gone is read no more, and its keys are let go; and
 * while no pad is there (none was found, or all are gone) the driver is
 * started anew, to find the pads plugged in meanwhile.
 *
 * Depends on Allegro's joystick calls and configuration, the file system's
 * names, the cycle clock's frames, the timer's ticks and the keyboard
 * matrix's latch.
 */
#include <rtsim/rtsim.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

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

// Held by whichever thread polls the pads or changes what a poll reads:
// everything below but `down` is read and written under it alone.
std::atomic_flag gate = ATOMIC_FLAG_INIT;

bool wanted;     // the start-up asked for the pads
bool installed;  // and Allegro's driver found some
bool ended;      // the program is ending: no more polls
bool lookedOnce;
uint32_t lookedFrame;  // the cycle total at the start of the frame of the last look
// Each pad's device, as Allegro's driver opened it ("" when unknown: it
// is never taken for gone), and whether it is gone.
constexpr int kNameRoom = 256;
char device[kPads][kNameRoom];
bool gone[kPads];
constexpr int kFramesBetweenLooks = RT_FRAMES_PER_SECOND;
int framesToLook;
// Each pad's axes: -1, 0 or 1, the direction held.
int8_t held[kPads][kAxes];
// The matrix keys that the pads held at the last poll, by row (down bits):
// stored by the poll, read by the matrix's reads on the program's thread.
std::atomic<uint8_t> down[RT_KEY_ROWS];
static_assert(std::atomic<uint8_t>::is_always_lock_free, "the timer's thread takes no lock");

// The program's thread waits for a poll under way (a few system calls);
// the timer's never waits.
void lock() {
  while (gate.test_and_set(std::memory_order_acquire)) sched_yield();
}
void unlock() { gate.clear(std::memory_order_release); }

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
  for (auto &row : down) row.store(0);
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

void poll() {
  uint8_t now[RT_KEY_ROWS] = {};
  if (poll_joystick() == 0) {
    const int pads = std::min(num_joysticks, kPads);
    for (int pad = 0; pad < pads; ++pad)
      if (!gone[pad]) readPad(pad, now);
  }
  for (int row = 0; row < RT_KEY_ROWS; ++row) {
    // The press is latched before the row's byte shows it, so that a read
    // that sees the byte (which it takes before the latch) also takes the
    // press: a press read while held does not show once more after it.
    const int pressed = now[row] & ~down[row].load();
    if (pressed) rt::latchKeys(row, pressed);
    down[row].store(now[row]);
  }
}

// Allegro removes its joystick driver at its exit, after the exit handlers
// registered after its start (this one).
void end() {
  lock();
  ended = true;
  unlock();
}

}  // namespace

namespace rt {

void startPads() {
  static bool endHandled;
  if (!endHandled) endHandled = std::atexit(end) == 0;
  wanted = true;
  lock();
  if (!installed && !ended) {
    install();
    framesToLook = kFramesBetweenLooks;
  }
  unlock();
}

void tickPads() {
  if (gate.test_and_set(std::memory_order_acquire)) return;
  if (installed && !ended) poll();
  unlock();
}

void lookAfterPads() {
  if (!wanted) return;
  const uint32_t frame = __rt_TotalCycles - static_cast<uint32_t>(__rt_expendedcycles);
  if (lookedOnce && frame == lookedFrame) return;
  lookedOnce = true;
  lookedFrame = frame;
  if (--framesToLook > 0) return;
  framesToLook = kFramesBetweenLooks;
  lock();
  if (!ended) lookForPads();
  unlock();
}

int padKeysDown(int row) { return down[row].load(); }

}  // namespace rt

extern "C" {

int rtSim_MapPadButton(int button, int key) {
  // Compared unsigned, so a negative number is no button.
  if (static_cast<unsigned>(button) >= kButtons || !isKeyOrNone(key)) return 0;
  lock();
  map.button[button] = key;
  unlock();
  return -1;
}

int rtSim_MapPadAxis(int axis, int negativeKey, int positiveKey) {
  if (static_cast<unsigned>(axis) >= kAxes || !isKeyOrNone(negativeKey) || !isKeyOrNone(positiveKey)) return 0;
  lock();
  map.axis[axis][0] = negativeKey;
  map.axis[axis][1] = positiveKey;
  unlock();
  return -1;
}
}
