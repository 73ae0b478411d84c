/*
 * alsa-lib's messages. alsa-lib prints its errors on standard error by
 * itself: on a machine without a sound device every start of the sound
 * system (Allegro's drivers and the library's own each open the device)
 * gave several lines such as "Unknown PCM default". The library takes them
 * in: none is printed, the first of each start is kept, and a program
 * whose start found no sound says so once, in one line of the library's
 * own that quotes it; and one where the user's fragments for Allegro's
 * ALSA driver were raised to what keeps up. RTSIM_QUIET, set to anything
 * but empty or 0, asks for no line at all.
 *
 * Depends on alsa-lib's error handler, Allegro's chosen driver and the C
 * library's standard error.
 */
#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sound/output_private.h"

namespace {

// The first message since the last start of the sound system. alsa-lib may
// call the handler from the library's own mixing thread as well as from
// the program's: only the first call writes, and the line reads it after
// the start, when the start's calls are over.
char firstMessage[160];
std::atomic<bool> messageKept;

void keepMessage(const char *, int, const char *, int err, const char *format, ...) {
  if (messageKept.exchange(true)) return;
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(firstMessage, sizeof firstMessage, format, arguments);
  va_end(arguments);
  if (length < 0) length = 0;
  const size_t end = std::min(static_cast<size_t>(length), sizeof firstMessage - 1);
  if (err != 0) std::snprintf(firstMessage + end, sizeof firstMessage - end, ": %s", snd_strerror(err));
}

bool quietWanted() {
  const char *quiet = std::getenv("RTSIM_QUIET");
  return quiet && *quiet && std::strcmp(quiet, "0") != 0;
}

}  // namespace

namespace ay {

void takeSoundSystemMessages() {
  snd_lib_error_set_handler(keepMessage);
  messageKept.store(false);
  firstMessage[0] = '\0';
}

void reportNoSound() {
  if (quietWanted()) return;
  if (firstMessage[0]) std::fprintf(stderr, "rtsim: no sound device (ALSA: %s); running without sound\n", firstMessage);
  else std::fprintf(stderr, "rtsim: no sound device; running without sound\n");
}

// Said once a run: a restart of the sound raises them again.
void reportRaisedFragments(long chosen, int raisedTo) {
  static bool said;
  if (said || quietWanted() || digi_card != DIGI_ALSA) return;
  said = true;
  std::fprintf(stderr,
               "rtsim: Allegro's ALSA driver cannot keep up with fragments of %ld frames (alsa_fragsize); "
               "it plays fragments of %d\n",
               chosen, raisedTo);
}

}  // namespace ay
