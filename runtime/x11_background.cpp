/*
 * The desktop's background thread, in place of Allegro's. Allegro's Unix
 * system runs the routines of its drivers that need calling now and then
 * (the X driver's input handling, the ALSA sound driver's mixing) on a
 * background thread that wakes every millisecond to see whether 10 ms have
 * passed: a thousand wakes a second, the most of what a program that
 * waits for its frames still costs. This one runs the same routines, on
 * the same terms (every registered routine in turn, held off while Allegro
 * disables its "interrupts"), when the X connection has something to read
 * and otherwise every 10 ms while a routine other than the X driver's
 * needs the pace, every 100 ms while none does: an X event is handled at
 * once instead of within 10 ms.
 *
 * Swapped in right after allegro_init, when the X system driver has
 * registered its input handling alone: Allegro's thread is stopped
 * through its manager's own exit and the X driver's routine
 * (_xwin_handle_input, what Allegro's registered routine calls) registered
 * here. Allegro's exit takes its routine away (which takes the X driver's
 * routine here away) and stops this thread through the same manager
 * pointer.
 * Nothing changes where Allegro's manager is not its threaded one.
 *
 * Built with RTSIM_X11 only. Depends on Allegro's Unix internals (its
 * background manager, aintunix.h), its X driver's input handling and
 * connection, POSIX threads and poll.
 */
#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include "runtime/x11.h"

#include <allegro/platform/aintunix.h>
#include <xalleg.h>

namespace {

constexpr int kMostRoutines = 16;  // as many as Allegro's own manager holds
constexpr int kPacedMs = 10;       // Allegro's own pace, for the routines that need one
constexpr int kIdleMs = 100;       // the X driver's routine alone: its events wake the thread

pthread_t thread;
// Recursive, as a routine may itself hold the routines off.
pthread_mutex_t lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
pthread_cond_t enabled = PTHREAD_COND_INITIALIZER;
bg_func routines[kMostRoutines];
int connection = -1;  // the X connection's descriptor, taken while it is open
int routineCount;
int disabledCount;
bool alive;

void handleX(int) { _xwin_handle_input(); }

bool pacedRoutines() {
  for (int i = 0; i < routineCount; ++i) {
    if (routines[i] != handleX) return true;
  }
  return false;
}

void *run(void *) {
  // Signals are the program's thread's business, as on Allegro's thread.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  pthread_mutex_lock(&lock);
  while (alive) {
    pollfd readable{connection, POLLIN, 0};
    const int wait = pacedRoutines() ? kPacedMs : kIdleMs;
    pthread_mutex_unlock(&lock);
    poll(&readable, 1, wait);
    pthread_mutex_lock(&lock);
    // A connection closed by Allegro's exit is no longer looked at.
    if (readable.revents & POLLNVAL) connection = -1;
    while (disabledCount > 0 && alive) pthread_cond_wait(&enabled, &lock);
    if (!alive) break;
    for (int i = 0; i < routineCount; ++i) routines[i](1);
  }
  pthread_mutex_unlock(&lock);
  return nullptr;
}

int start() {
  alive = true;
  return pthread_create(&thread, nullptr, run, nullptr) == 0 ? 0 : -1;
}

void stop() {
  pthread_mutex_lock(&lock);
  if (!alive) {
    pthread_mutex_unlock(&lock);
    return;
  }
  alive = false;
  pthread_cond_broadcast(&enabled);
  pthread_mutex_unlock(&lock);
  pthread_join(thread, nullptr);
  routineCount = 0;
}

int registerRoutine(bg_func routine) {
  pthread_mutex_lock(&lock);
  const bool room = routineCount < kMostRoutines;
  if (room) routines[routineCount++] = routine;
  pthread_mutex_unlock(&lock);
  return room ? 0 : -1;
}

// A routine not registered here is Allegro's X driver's own, which its exit
// takes away right before it closes the connection: that is the X driver's
// routine here.
void remove(bg_func routine) {
  for (int i = 0; i < routineCount; ++i) {
    if (routines[i] != routine) continue;
    for (int j = i + 1; j < routineCount; ++j) routines[j - 1] = routines[j];
    --routineCount;
    return;
  }
  if (routine != handleX) remove(handleX);
}

int unregisterRoutine(bg_func routine) {
  pthread_mutex_lock(&lock);
  remove(routine);
  pthread_mutex_unlock(&lock);
  return 0;
}

void enableRoutines() {
  pthread_mutex_lock(&lock);
  if (disabledCount > 0 && --disabledCount == 0) pthread_cond_broadcast(&enabled);
  pthread_mutex_unlock(&lock);
}

void disableRoutines() {
  pthread_mutex_lock(&lock);
  ++disabledCount;
  pthread_mutex_unlock(&lock);
}

int routinesDisabled() {
  pthread_mutex_lock(&lock);
  const int disabled = disabledCount > 0;
  pthread_mutex_unlock(&lock);
  return disabled;
}

bg_manager manager = {
    1, start, stop, registerRoutine, unregisterRoutine, enableRoutines, disableRoutines, routinesDisabled};

}  // namespace

extern "C" void __rt_ReplaceBackgroundThread(void) {
  if (_unix_bg_man != &_bg_man_pthreads || !_xwin.display) return;
  connection = ConnectionNumber(_xwin.display);
  _unix_bg_man->exit();
  registerRoutine(handleX);
  if (start() == 0) {
    _unix_bg_man = &manager;
    return;
  }
  // No thread of its own: Allegro's again.
  routineCount = 0;
  _bg_man_pthreads.init();
  _bg_man_pthreads.register_func(handleX);
}
