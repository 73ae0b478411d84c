/*
 * Starts Allegro for a test process and puts the library's global variables back to zero between
 * tests. The two starters do their work once and then return at once, so a fixture may call them
 * before every test. The two resets work on each call and touch variables only; Allegro itself
 * stays as it is.
 */
#include "tests/support/allegro_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/runtime_private.h"
#include "sound/output_private.h"

namespace rttest {

void startAllegro() {
  // Allegro sets this pointer when it is installed, so a process that has already run startDesktop
  // returns here too.
  if (system_driver) return;
  ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, std::atexit), 0);
}

void startDesktop() {
  static bool started = false;
  if (started) return;
  ASSERT_EQ(allegro_init(), 0) << "Allegro needs an X display (run the tests through ctest)";
  ASSERT_EQ(install_timer(), 0);
  // Allegro's X input thread touches the keyboard state on focus changes.
  ASSERT_EQ(install_keyboard(), 0);
  // Set last: a failed ASSERT returns from the function early, so the next call tries again.
  started = true;
}

void resetClock() {
  __rt_TotalCycles = 0;
  __rt_expendedcycles = 0;
  __rt_AYOffset = 0;
  __rt_timervar.store(0);
  __rt_altenterheld = 0;
  __rt_paced = 0;
  std::memset(const_cast<char *>(key), 0, KEY_MAX);
}

// Zeroes each variable of the given kind.
template <typename T>
void zero(T &variable) {
  // The parameter is a reference, so sizeof gives the whole variable, arrays included. Of a
  // pointer only the pointer is cleared; what it points to is neither changed nor freed.
  std::memset(static_cast<void *>(&variable), 0, sizeof variable);
}

void resetSound() {
  zero(__ay_CReg);
  zero(__ay_Registers);
  zero(__ay_AudioBuffer);
  zero(__ay_AudioWritePtr);
  zero(__ay_AudioReadPtr);
  zero(__ay_AudioProcessTime);
  zero(__ay_TotalTime);
  zero(__ay_AudioNumerator);
  zero(__ay_Channels);
  zero(__ay_NoiseState);
  zero(__ay_NoisePos);
  zero(__ay_NoiseAdd);
  zero(__ay_EnvelopePatterns);
  zero(__ay_EnvelopePattern);
  zero(__ay_EnvelopePos);
  zero(__ay_EnvelopeAdd);
  zero(__ay_EnvelopeMask);
  zero(__ay_EnvelopePitch);
  zero(__ay_EnvelopeVolume);
  zero(__ay_WrittenSamples);
  zero(__ay_ScopeTapOn);
  zero(__ay_Scope);
  zero(__ay_ScopePos);
  zero(__ay_audiostream);
  zero(__ay_AudioEnabled);
  zero(__ay_CurrentBufferSize);
  zero(__ay_SampleComparitor);
  zero(__ay_LastStreamAttempt);
}

}  // namespace rttest
