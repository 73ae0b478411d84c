/*
 * The web layer's keyboard: the page's key events kept in Allegro's key
 * array, by the key's place on the keyboard (KeyboardEvent.code), so that
 * a key means the same key whatever the keyboard's layout, as a desktop's
 * scan codes do. Losing the focus (another window, another tab, the page
 * hidden) releases every key: no key stays down for the program while its
 * release goes elsewhere.
 *
 * The page's touch controls hold keys too, by Allegro's name of the key
 * (the KEY_ name without its prefix): a key is down while the keyboard or
 * a touch holds it, and every change of it goes to the low-level callback,
 * as Allegro's keyboard handler does.
 *
 * Depends on Emscripten's HTML5 API.
 */
#include <allegro.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstring>

#include "web/web.h"

namespace {

struct Place {
  const char *code;  // KeyboardEvent.code
  int key;
  const char *name;  // Allegro's: the key code's name without KEY_
};

#define RT_PLACE_(code, name) \
  { code, KEY_##name, #name }

// A table, three places a line.
// clang-format off
constexpr Place kPlaces[] = {
    RT_PLACE_("KeyA", A), RT_PLACE_("KeyB", B), RT_PLACE_("KeyC", C),
    RT_PLACE_("KeyD", D), RT_PLACE_("KeyE", E), RT_PLACE_("KeyF", F),
    RT_PLACE_("KeyG", G), RT_PLACE_("KeyH", H), RT_PLACE_("KeyI", I),
    RT_PLACE_("KeyJ", J), RT_PLACE_("KeyK", K), RT_PLACE_("KeyL", L),
    RT_PLACE_("KeyM", M), RT_PLACE_("KeyN", N), RT_PLACE_("KeyO", O),
    RT_PLACE_("KeyP", P), RT_PLACE_("KeyQ", Q), RT_PLACE_("KeyR", R),
    RT_PLACE_("KeyS", S), RT_PLACE_("KeyT", T), RT_PLACE_("KeyU", U),
    RT_PLACE_("KeyV", V), RT_PLACE_("KeyW", W), RT_PLACE_("KeyX", X),
    RT_PLACE_("KeyY", Y), RT_PLACE_("KeyZ", Z), RT_PLACE_("Digit0", 0),
    RT_PLACE_("Digit1", 1), RT_PLACE_("Digit2", 2), RT_PLACE_("Digit3", 3),
    RT_PLACE_("Digit4", 4), RT_PLACE_("Digit5", 5), RT_PLACE_("Digit6", 6),
    RT_PLACE_("Digit7", 7), RT_PLACE_("Digit8", 8), RT_PLACE_("Digit9", 9),
    RT_PLACE_("Escape", ESC), RT_PLACE_("Backquote", TILDE), RT_PLACE_("Minus", MINUS),
    RT_PLACE_("Equal", EQUALS), RT_PLACE_("Backspace", BACKSPACE), RT_PLACE_("Tab", TAB),
    RT_PLACE_("BracketLeft", OPENBRACE), RT_PLACE_("BracketRight", CLOSEBRACE), RT_PLACE_("Enter", ENTER),
    RT_PLACE_("Semicolon", COLON), RT_PLACE_("Quote", QUOTE), RT_PLACE_("Backslash", BACKSLASH),
    RT_PLACE_("Comma", COMMA), RT_PLACE_("Period", STOP), RT_PLACE_("Slash", SLASH),
    RT_PLACE_("Space", SPACE), RT_PLACE_("PageUp", PGUP), RT_PLACE_("PageDown", PGDN),
    RT_PLACE_("ArrowLeft", LEFT), RT_PLACE_("ArrowRight", RIGHT), RT_PLACE_("ArrowUp", UP),
    RT_PLACE_("ArrowDown", DOWN), RT_PLACE_("ShiftLeft", LSHIFT), RT_PLACE_("ShiftRight", RSHIFT),
    RT_PLACE_("ControlLeft", LCONTROL), RT_PLACE_("ControlRight", RCONTROL), RT_PLACE_("AltLeft", ALT),
    RT_PLACE_("AltRight", ALTGR), RT_PLACE_("Home", HOME), RT_PLACE_("End", END),
    RT_PLACE_("Insert", INSERT), RT_PLACE_("Delete", DEL), RT_PLACE_("F1", F1),
    RT_PLACE_("F2", F2), RT_PLACE_("F3", F3), RT_PLACE_("F4", F4),
    RT_PLACE_("F5", F5), RT_PLACE_("F6", F6), RT_PLACE_("F7", F7),
    RT_PLACE_("F8", F8), RT_PLACE_("F9", F9), RT_PLACE_("F10", F10),
    RT_PLACE_("F11", F11), RT_PLACE_("F12", F12),
};
// clang-format on

#undef RT_PLACE_

int keyAt(const char *code) {
  for (const Place &p : kPlaces)
    if (std::strcmp(p.code, code) == 0) return p.key;
  return 0;
}

// Who holds a key: the keyboard, the touch controls, or both.
enum Holder : unsigned char { kKeyboard = 1, kTouch = 2 };
unsigned char held[KEY_MAX];  // as the page's events tell

constexpr int kReleased = 0x80;

void hold(int k, Holder by, bool down) {
  const bool was = key[k];
  held[k] = down ? held[k] | by : held[k] & ~by;
  key[k] = held[k] != 0;
  if (key[k] != was && keyboard_lowlevel_callback) keyboard_lowlevel_callback(key[k] ? k : k | kReleased);
}

bool functionKey(int k) { return k >= KEY_F1 && k <= KEY_F12 && k != KEY_F3 && k != KEY_F6 && k != KEY_F8; }

// The browser keeps its shortcuts: those with Ctrl or the system key (a new
// tab, a reload) and the function keys (F5, F11, F12) pass on, read by the
// program all the same. Every other key is the program's alone, so that
// Space does not scroll the page and Tab does not move the focus; so are
// the library's keys F3 (its budget overlay, not the browser's find) and
// F6 and F8 (its captures; F6 would move the focus away).
EM_BOOL onKey(int type, const EmscriptenKeyboardEvent *e, void *) {
  const int k = keyAt(e->code);
  if (!k) return EM_FALSE;
  hold(k, kKeyboard, type == EMSCRIPTEN_EVENT_KEYDOWN);
  const bool shortcut = (e->ctrlKey && k != KEY_LCONTROL && k != KEY_RCONTROL) || e->metaKey || functionKey(k);
  return shortcut ? EM_FALSE : EM_TRUE;
}

EM_BOOL onBlur(int, const EmscriptenFocusEvent *, void *) {
  web::releaseAllKeys();
  return EM_FALSE;
}

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent *e, void *) {
  if (e->hidden) web::releaseAllKeys();
  return EM_FALSE;
}

}  // namespace

namespace web {

void releaseAllKeys() {
  for (int k = 0; k < KEY_MAX; ++k) {
    hold(k, kKeyboard, false);
    hold(k, kTouch, false);
  }
}

}  // namespace web

extern "C" {

volatile char key[KEY_MAX];
void (*keyboard_lowlevel_callback)(int scancode);

// The page's touch controls: the key of Allegro's name `name` held
// (`down` non-zero) or let go by a touch. Result: the key's code, 0 for a
// name that is no key here.
EMSCRIPTEN_KEEPALIVE int web_TouchKey(const char *name, int down) {
  for (const Place &p : kPlaces)
    if (std::strcmp(p.name, name) == 0) {
      hold(p.key, kTouch, down != 0);
      return p.key;
    }
  return 0;
}

int install_keyboard(void) {
  static bool installed;
  if (installed) return 0;
  installed = true;
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, onKey);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, onKey);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, onBlur);
  emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, onVisibility);
  return 0;
}
}
