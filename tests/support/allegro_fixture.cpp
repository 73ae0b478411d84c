#include "tests/support/allegro_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/runtime_private.h"

namespace rttest {

void startAllegro() {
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

}  // namespace rttest
