/*
 * Desktop faults: what the desktop does to a running program, met by the
 * library itself so that every program gets it without doing anything. The
 * first SIGINT or SIGTERM asks the program to end, as the window's close
 * button does; a second one ends the process at once. (A lost connection
 * to the X server: x11_lost_display.cpp.)
 *
 * Depends on POSIX signals and the lifecycle's quit flag.
 */
#include <signal.h>

#include "runtime/runtime_private.h"
#include "runtime/session.h"

namespace {

// Signals taken so far; counted in the handler, so it must stay lock-free.
std::atomic<int> endSignals;
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler may use only lock-free atomics");

// The first signal only raises the quit flag: the program ends through its
// own path. A second one is the user insisting (a program that never looks
// at the flag, or one stuck inside a dependency): the process then dies of
// that signal as if it had no handler, so that the parent sees it killed
// by the signal (a shell's status 128 + its number) and no exit handler
// runs. The signal, blocked while its handler runs, is delivered with its
// default action as the handler returns.
void onEndSignal(int sig) {
  if (endSignals.fetch_add(1) == 0) {
    __rt_quitvar.store(-1);
    return;
  }
  __rt_FlushSessionFromSignal();
  signal(sig, SIG_DFL);
  raise(sig);
}

constexpr int kEndSignals[] = {SIGINT, SIGTERM};

void setHandlers() {
  struct sigaction action = {};
  action.sa_handler = onEndSignal;
  sigemptyset(&action.sa_mask);
  // One handler at a time, so that of two signals at once one is the second.
  for (int sig : kEndSignals) sigaddset(&action.sa_mask, sig);
  action.sa_flags = SA_RESTART;
  for (int sig : kEndSignals) sigaction(sig, &action, nullptr);
}

sigset_t endSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kEndSignals) sigaddset(&set, sig);
  return set;
}

}  // namespace

extern "C" {

// Made first of all in every start-up, and again after allegro_init, which
// sets handlers of its own for these signals (they shut Allegro down inside
// the handler, and abort when it is busy); nothing later in the start-up
// sets either again. Every start-up starts the count afresh: like a close
// request, a signal that ended an earlier run makes no later one the second.
void __rt_HandleEndSignals(void) {
  endSignals.store(0);
  setHandlers();
}

// The threads that allegro_init starts inherit the mask and so keep both
// signals blocked for good: the signals go to the program's thread.
void __rt_HoldEndSignals(void) {
  const sigset_t set = endSignalSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void __rt_ReleaseEndSignals(void) {
  setHandlers();
  const sigset_t set = endSignalSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}
}
