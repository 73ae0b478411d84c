/*
 * The web layer's joystick: the page's gamepads through the Gamepad API, in
 * Allegro's joy[] array. Its four places are always there, and a gamepad
 * comes into its place or leaves it at any time: a place without a pad (or
 * whose pad left) has no buttons and no sticks, so nothing of it is held.
 * Each poll reads every pad once; its axes, two to a stick, go from the
 * API's -1 to 1 to Allegro's -128 to 128, a value that is no number
 * counting as the middle and one beyond the ends as the end.
 *
 * The library polls at every tick of its timer, and the layer hands the
 * ticks on the program's thread, in bursts, whenever the program calls it
 * (web/timer.cpp): after each of its sleeps, at each picture shown and
 * each sound buffer. A burst comes at one moment, so the API is read once
 * for it, and the polls fall where the page already wakes, without a
 * timer of the layer's own (a page at rest stays idle). The one press the
 * browser tells as an event is the one that makes a pad known to the page
 * (browsers show a pad only once a button of it is pressed): its
 * gamepadconnected event's picture of the pad is kept, and its buttons
 * count as pressed at the next read. What the Gamepad API, which otherwise
 * only tells a pad's state when asked, cannot show: a press and release
 * both between two of those reads, that is within one of the program's
 * turns apart (about a frame; less while its sound wakes it more often),
 * nor anything while the page is hidden and its timers held back. No
 * browser reports a pad's buttons as events by default.
 *
 * Depends on Emscripten, the browser's Gamepad API and the layer's clock.
 */
#include <allegro.h>
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>

#include "web/web.h"

namespace {

constexpr int kPlaces = 4;  // the Gamepad API's
constexpr int kAxes = 8;
constexpr int kTravel = 128;
constexpr int kAxesPerStick = 2;
static_assert(kAxes <= kAxesPerStick * MAX_JOYSTICK_STICKS, "every axis read has a stick");
static_assert(MAX_JOYSTICK_BUTTONS <= 32, "a pad's buttons are bits of one JavaScript number");

struct Read {
  int buttons, axes;  // -1 buttons: no pad there
  int button[MAX_JOYSTICK_BUTTONS];
  float axis[kAxes];
};

// The buttons pressed in each place's gamepadconnected picture and not yet
// read, one bit a button (32 at most), in Module.rtsimPadsConnecting.
// JavaScript, which the formatter reads as C++ (it splits a strict equality).
// clang-format off
EM_JS(void, watchConnections, (int places, int mostButtons), {
  const connecting = Module.rtsimPadsConnecting = new Array(places).fill(0);
  window.addEventListener('gamepadconnected', e => {
    const pad = e.gamepad;
    if (!pad || !(pad.index >= 0 && pad.index < places) || !pad.buttons) return;
    for (let i = 0; i < Math.min(pad.buttons.length, mostButtons); i++) {
      const b = pad.buttons[i];
      if (typeof b === 'object' ? b.pressed : b > 0.5) connecting[pad.index] |= 1 << i;
    }
  });
});

// Fills one Read a place; a button counts as down while the API says it is
// pressed (an old browser gives a number instead: more than half), or
// when the place's gamepadconnected picture showed it pressed.
EM_JS(void, readGamepads, (Read * reads, int places, int mostButtons, int mostAxes), {
  const pads = navigator.getGamepads ? navigator.getGamepads() : [];
  const connecting = Module.rtsimPadsConnecting || [];
  const stride = 2 + mostButtons + mostAxes;
  for (let place = 0; place < places; place++) {
    const at = (reads >> 2) + place * stride;
    const pad = pads[place];
    const pressedAtConnection = connecting[place] | 0;
    connecting[place] = 0;
    if (!pad || pad.connected === false) {
      HEAP32[at] = -1;
      continue;
    }
    const buttons = Math.min(pad.buttons.length, mostButtons);
    const axes = Math.min(pad.axes.length, mostAxes);
    HEAP32[at] = buttons;
    HEAP32[at + 1] = axes;
    for (let i = 0; i < buttons; i++) {
      const b = pad.buttons[i];
      const pressed = (typeof b === 'object' ? b.pressed : b > 0.5) || (pressedAtConnection >> i & 1);
      HEAP32[at + 2 + i] = pressed ? 1 : 0;
    }
    for (let i = 0; i < axes; i++) HEAPF32[at + 2 + mostButtons + i] = Number(pad.axes[i]);
  }
});
// clang-format on

int position(float value) {
  if (std::isnan(value)) return 0;
  return static_cast<int>(std::lround(std::clamp(value, -1.0f, 1.0f) * kTravel));
}

void place(JOYSTICK_INFO &j, const Read &r) {
  j = JOYSTICK_INFO{};
  if (r.buttons < 0) return;
  j.num_buttons = r.buttons;
  for (int b = 0; b < r.buttons; ++b) j.button[b].b = r.button[b];
  j.num_sticks = (r.axes + kAxesPerStick - 1) / kAxesPerStick;
  for (int a = 0; a < r.axes; ++a) {
    JOYSTICK_STICK_INFO &stick = j.stick[a / kAxesPerStick];
    stick.num_axis = a % kAxesPerStick + 1;
    stick.axis[a % kAxesPerStick].pos = position(r.axis[a]);
  }
}

bool installed;
// The browser's clock at the last read of the API; reads closer together
// than this are of one burst of ticks.
double readAt;
bool readOnce;
constexpr double kOneMomentMs = 1.0;

}  // namespace

extern "C" {

JOYSTICK_INFO joy[MAX_JOYSTICKS];
int num_joysticks;

int install_joystick(int) {
  static bool watching;
  if (!watching) watchConnections(kPlaces, MAX_JOYSTICK_BUTTONS);
  watching = true;
  installed = true;
  readOnce = false;
  num_joysticks = kPlaces;
  return 0;
}

void remove_joystick(void) {
  installed = false;
  num_joysticks = 0;
}

int poll_joystick(void) {
  if (!installed) return -1;
  const double now = web::now();
  if (readOnce && now - readAt < kOneMomentMs) return 0;
  readOnce = true;
  readAt = now;
  Read reads[kPlaces];
  static_assert(sizeof(Read) == sizeof(int) * (2 + MAX_JOYSTICK_BUTTONS + kAxes), "laid out as the script fills it");
  readGamepads(reads, kPlaces, MAX_JOYSTICK_BUTTONS, kAxes);
  for (int p = 0; p < kPlaces; ++p) place(joy[p], reads[p]);
  return 0;
}
}
