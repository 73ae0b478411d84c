/*
 * The browser's side of the sound system: the web layer's stand-in for
 * Allegro's sound is the only driver there is, the page's Web Audio prints
 * nothing of its own to take in, and a page without sound says so itself
 * ("click to start"), so there is nothing to do here.
 *
 * Depends on nothing.
 */
#include "sound/output_private.h"

namespace ay {

void registerSoundDriver() {}

bool libraryDriverPlays() { return false; }

void takeSoundSystemMessages() {}

void reportNoSound() {}

void reportRaisedFragments(long, int) {}

}  // namespace ay
