/*
 * The web layer's timer and rest. The browser runs the program on its one
 * thread, so no timer can interrupt it: the ticks of a timer installed with
 * install_int_ex are counted on the browser's clock and handed to its
 * callback, as many as have fallen due, whenever the program calls into
 * the layer (rest, the audio stream, the screen). rest yields the program's
 * turn to the browser (Asyncify unwinds the program's stack) until the
 * time has passed, so that the page stays responsive, its events are
 * handled and its sound is played meanwhile.
 *
 * Depends on Emscripten's Asyncify and clock and the page's script.
 */
#include <allegro.h>
#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdint>

#include "web/web.h"

namespace {

void (*tickProc)(void);
double periodMs;
double startMs;        // the timer's ticks are counted from here
uint64_t ticksHanded;  // ticks handed to the callback since startMs

void handDueTicks() {
  if (!tickProc) return;
  const double due = std::floor((web::now() - startMs) / periodMs);
  while (static_cast<double>(ticksHanded) < due) {
    ++ticksHanded;
    tickProc();
  }
}

// The browser's own turn: back after `ms` milliseconds or a little more.
EM_ASYNC_JS(void, yieldToPage, (double ms), { await Module.rtsim.sleep(ms); });

}  // namespace

namespace web {

double now() { return emscripten_get_now(); }

void catchUp() { handDueTicks(); }

}  // namespace web

extern "C" {

int install_timer(void) { return 0; }

// Installed again, the same callback goes on from its last tick at the new
// speed, as Allegro does.
int install_int_ex(void (*proc)(void), int speed) {
  if (!proc || speed <= 0) return -1;
  if (proc == tickProc) {
    handDueTicks();
    startMs += static_cast<double>(ticksHanded) * periodMs;
  } else {
    tickProc = proc;
    startMs = web::now();
  }
  ticksHanded = 0;
  periodMs = speed * 1000.0 / TIMERS_PER_SECOND;
  return 0;
}

void rest(unsigned int time) {
  web::catchUp();
  yieldToPage(time);
  web::catchUp();
}
}
