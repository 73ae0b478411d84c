/*
 * The web layer's keyboard: the page's key events kept in Allegro's key
 * array, by the key's place on the keyboard (KeyboardEvent.code), so that
 * a key means the same key whatever the keyboard's layout, as a desktop's
 * scan codes do. Losing the focus (another window, another tab, the page
 * hidden) releases every key: no key stays down for the program while its
 * release goes elsewhere.
 *
 * Also the display switch that the page asks for (its full-screen button,
 * the browser leaving full screen by itself): Alt and Enter read as down
 * until the next mode is set, which is how the library is asked on the
 * desktop too.
 *
 * Depends on Emscripten's HTML5 API.
 */
#include <allegro.h>
#include <emscripten/html5.h>

#include <cstring>

#include "web/web.h"

namespace {

struct Place {
  const char *code;  // KeyboardEvent.code
  int key;
};

constexpr Place kPlaces[] = {
    {"KeyA", KEY_A},          {"KeyB", KEY_B},           {"KeyC", KEY_C},
    {"KeyD", KEY_D},          {"KeyE", KEY_E},           {"KeyF", KEY_F},
    {"KeyG", KEY_G},          {"KeyH", KEY_H},           {"KeyI", KEY_I},
    {"KeyJ", KEY_J},          {"KeyK", KEY_K},           {"KeyL", KEY_L},
    {"KeyM", KEY_M},          {"KeyN", KEY_N},           {"KeyO", KEY_O},
    {"KeyP", KEY_P},          {"KeyQ", KEY_Q},           {"KeyR", KEY_R},
    {"KeyS", KEY_S},          {"KeyT", KEY_T},           {"KeyU", KEY_U},
    {"KeyV", KEY_V},          {"KeyW", KEY_W},           {"KeyX", KEY_X},
    {"KeyY", KEY_Y},          {"KeyZ", KEY_Z},           {"Digit0", KEY_0},
    {"Digit1", KEY_1},        {"Digit2", KEY_2},         {"Digit3", KEY_3},
    {"Digit4", KEY_4},        {"Digit5", KEY_5},         {"Digit6", KEY_6},
    {"Digit7", KEY_7},        {"Digit8", KEY_8},         {"Digit9", KEY_9},
    {"Escape", KEY_ESC},      {"Backquote", KEY_TILDE},  {"Minus", KEY_MINUS},
    {"Equal", KEY_EQUALS},    {"Backspace", KEY_BACKSPACE}, {"Tab", KEY_TAB},
    {"BracketLeft", KEY_OPENBRACE}, {"BracketRight", KEY_CLOSEBRACE}, {"Enter", KEY_ENTER},
    {"Semicolon", KEY_COLON}, {"Quote", KEY_QUOTE},      {"Backslash", KEY_BACKSLASH},
    {"Comma", KEY_COMMA},     {"Period", KEY_STOP},      {"Slash", KEY_SLASH},
    {"Space", KEY_SPACE},     {"PageUp", KEY_PGUP},      {"PageDown", KEY_PGDN},
    {"ArrowLeft", KEY_LEFT},  {"ArrowRight", KEY_RIGHT}, {"ArrowUp", KEY_UP},
    {"ArrowDown", KEY_DOWN},  {"ShiftLeft", KEY_LSHIFT}, {"ShiftRight", KEY_RSHIFT},
    {"ControlLeft", KEY_LCONTROL}, {"ControlRight", KEY_RCONTROL}, {"AltLeft", KEY_ALT},
    {"AltRight", KEY_ALTGR},    {"Home", KEY_HOME},        {"End", KEY_END},
    {"Insert", KEY_INSERT},   {"Delete", KEY_DEL},       {"F1", KEY_F1},
    {"F2", KEY_F2},           {"F3", KEY_F3},            {"F4", KEY_F4},
    {"F5", KEY_F5},           {"F6", KEY_F6},            {"F7", KEY_F7},
    {"F8", KEY_F8},           {"F9", KEY_F9},            {"F10", KEY_F10},
    {"F11", KEY_F11},         {"F12", KEY_F12},
};

int keyAt(const char *code) {
  for (const Place &p : kPlaces)
    if (std::strcmp(p.code, code) == 0) return p.key;
  return 0;
}

bool held[KEY_MAX];  // as the page's events tell

// A display switch that the page asked for; held for at most this long
// when no mode is set meanwhile (a program that does not look at the keys
// at its frame boundaries, or none that switches).
constexpr double kSwitchRequestMs = 250;
bool switchRequested;
double switchRequestedAt;

void show(int k) {
  key[k] = held[k] || (switchRequested && (k == KEY_ALT || k == KEY_ENTER));
}

bool functionKey(int k) { return k >= KEY_F1 && k <= KEY_F12 && k != KEY_F6 && k != KEY_F8; }

// The browser keeps its shortcuts: those with Ctrl or the system key (a new
// tab, a reload) and the function keys (F5, F11, F12) pass on, read by the
// program all the same. Every other key is the program's alone, so that
// Space does not scroll the page and Tab does not move the focus; so are
// the library's capture keys F6 and F8 (F6 would move the focus away).
EM_BOOL onKey(int type, const EmscriptenKeyboardEvent *e, void *) {
  const int k = keyAt(e->code);
  if (!k) return EM_FALSE;
  held[k] = type == EMSCRIPTEN_EVENT_KEYDOWN;
  show(k);
  // F3 is the library's own (its budget overlay), not the browser's find.
  const bool shortcut =
      (e->ctrlKey && k != KEY_LCONTROL && k != KEY_RCONTROL) || e->metaKey || (functionKey(k) && k != KEY_F3);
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
    held[k] = false;
    show(k);
  }
}

void requestDisplaySwitch() {
  switchRequested = true;
  switchRequestedAt = now();
  show(KEY_ALT);
  show(KEY_ENTER);
}

void endDisplaySwitchRequest() {
  if (!switchRequested) return;
  switchRequested = false;
  show(KEY_ALT);
  show(KEY_ENTER);
}

void expireDisplaySwitchRequest() {
  if (switchRequested && now() - switchRequestedAt > kSwitchRequestMs) endDisplaySwitchRequest();
}

}  // namespace web

extern "C" {

volatile char key[KEY_MAX];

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
