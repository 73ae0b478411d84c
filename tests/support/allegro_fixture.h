// Shared set-up for unit tests that run against the real Allegro: the
// system driver (which needs an X display), timer and keyboard, without the
// library's own start-up.
#ifndef RTSIM_TESTS_ALLEGRO_FIXTURE_H
#define RTSIM_TESTS_ALLEGRO_FIXTURE_H

namespace rttest {

// Starts Allegro's system driver, timer and keyboard once per process; fails the test
// when no display is reachable.
void startAllegro();

// Puts the cycle clock, the timer counter and the key array back to the
// state of a fresh program.
void resetClock();

}  // namespace rttest

#endif
