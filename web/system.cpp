/*
 * The web layer's system: the browser's system driver (and the one with no
 * desktop, for offline programs), the page's title, its close button, and
 * the configuration, which is always empty.
 *
 * Depends on Emscripten's HTML5 API and the page's script.
 */
#include <allegro.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include "web/web.h"

namespace {

// The system driver that runs: none yet, the browser's, or the one with no
// desktop.
enum class System { kNone, kBrowser, kDesktopless };
System running = System::kNone;

void (*closeButton)(void);

// The page's close button is the window's: it calls the callback, which
// on the desktop runs on the desktop's event thread, and here runs between
// two of the program's steps.
EM_BOOL onCloseButton(int, const EmscriptenMouseEvent *, void *) {
  if (closeButton) closeButton();
  return EM_TRUE;
}

EM_JS(void, setPageTitle, (const char *title), { Module.rtsim.setTitle(UTF8ToString(title)); });

}  // namespace

namespace web {

void startPage() {
  static bool started;
  if (started) return;
  started = true;
  emscripten_set_click_callback("#close", nullptr, EM_FALSE, onCloseButton);
}

}  // namespace web

extern "C" {

int allegro_init(void) { return install_allegro(0, nullptr, nullptr); }

// Once a system driver runs it stays; asking again for the same one
// succeeds, for the other one fails.
int install_allegro(int system_id, int *, int (*)(void (*)(void))) {
  const System wanted = system_id == SYSTEM_NONE ? System::kDesktopless : System::kBrowser;
  if (running != System::kNone) return running == wanted ? 0 : -1;
  running = wanted;
  if (wanted == System::kBrowser) web::startPage();
  return 0;
}

int set_display_switch_mode(int) { return 0; }

void set_window_title(const char *name) {
  if (running == System::kBrowser && name) setPageTitle(name);
}

int set_close_button_callback(void (*proc)(void)) {
  closeButton = proc;
  return 0;
}

const char *get_config_string(const char *, const char *, const char *def) { return def; }

void override_config_data(const char *, int) {}

void override_config_file(const char *) {}
}
