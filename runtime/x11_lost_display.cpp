/*
 * A lost connection to the X server (it crashed, the session ended, an SSH
 * connection with X forwarding dropped) ends the process at once with
 * status 1 and one line on standard error, which says "out of memory" when
 * that is what broke it.
 *
 * Built with RTSIM_X11 only. Depends on Xlib's I/O error handler: Allegro's
 * X11 system driver holds the connection and sets no handler of its own.
 */
#include <X11/Xlib.h>
#include <unistd.h>

#include "runtime/runtime_private.h"
#include "runtime/x11.h"

namespace {

constexpr char kLostDisplay[] = "rtsim: lost the connection to the display\n";
// Xlib takes a reply that it has no memory for as a broken connection.
constexpr char kLostForMemory[] = "rtsim: out of memory, the connection to the display is lost\n";
constexpr int kLostDisplayStatus = 1;

// Xlib calls this from whichever thread finds the connection gone, while
// another may hold Allegro's X lock or play the sound. Xlib's own handler
// calls exit(), whose handlers (Allegro's) then deadlock on that lock or
// remove the sound system under the thread that plays it. The library
// holds none of the program's data, so ending here without any exit
// handler loses nothing.
int onLostDisplay(Display *) {
  // Nothing is left to do when even this write fails.
  const bool memoryShort = __rt_MemoryShort();
  // A start-up that failed has told the program why (out of memory, most
  // likely, with Allegro's exit handler now failing for it): one line is
  // enough.
  if (memoryShort && rtSim_InitFailure()) _exit(kLostDisplayStatus);
  const char *line = memoryShort ? kLostForMemory : kLostDisplay;
  const size_t length = memoryShort ? sizeof kLostForMemory - 1 : sizeof kLostDisplay - 1;
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, length);
  _exit(kLostDisplayStatus);
}

}  // namespace

// Made before allegro_init opens the display, so that no moment of the
// connection is left to Xlib's own handler.
extern "C" void __rt_HandleLostDisplay(void) { XSetIOErrorHandler(onLostDisplay); }
