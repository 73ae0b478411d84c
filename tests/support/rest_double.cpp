/*
 * Takes the place of rest in the whole binary and, while simulating, turns the milliseconds asked
 * for into timer ticks without sleeping.
 */
#include "tests/support/rest_double.h"

#include <dlfcn.h>

#include "runtime/runtime_private.h"

namespace restdouble {

std::vector<unsigned> sleeps;
std::function<void(unsigned ms)> during;

namespace {
constexpr unsigned kTickUs = 1000000 / rt::kTimerHz;
bool simulating;
unsigned untilTickUs;  // simulated time to the timer's next tick
}  // namespace

void simulate(unsigned firstTickUs) {
  simulating = true;
  untilTickUs = firstTickUs;
  sleeps.clear();
  during = nullptr;
}

void forward() { simulating = false; }

}  // namespace restdouble

using namespace restdouble;

extern "C" void rest(unsigned int ms) {
  if (!simulating) {
    // RTLD_NEXT skips this definition, which would otherwise call itself.
    static auto real = reinterpret_cast<void (*)(unsigned int)>(dlsym(RTLD_NEXT, "rest"));
    real(ms);
    return;
  }
  sleeps.push_back(ms);
  unsigned elapsedUs = ms * 1000;
  // With 4000 us to the first tick at 250 Hz, rest(10) ticks at 4000 and 8000 us and leaves 2000
  // us to the next.
  while (elapsedUs >= untilTickUs) {
    elapsedUs -= untilTickUs;
    __rt_timervar.fetch_add(1);
    untilTickUs = kTickUs;
  }
  untilTickUs -= elapsedUs;
  if (during) during(ms);
}
