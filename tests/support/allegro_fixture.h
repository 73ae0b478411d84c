// Shared set-up for unit tests that run against the real Allegro, without
// the library's own start-up.
#ifndef RTSIM_TESTS_ALLEGRO_FIXTURE_H
#define RTSIM_TESTS_ALLEGRO_FIXTURE_H

namespace rttest {

// Allegro without a desktop, once per process: memory bitmaps and the key
// array, no X display needed. For tests that draw and read keys.
void startAllegro();

// Allegro's desktop system driver with its timer and keyboard, once per
// process; fails the test when no X display is reachable. For tests that
// open display modes (their binaries run in an X server of their own).
void startDesktop();

// Puts the cycle clock, the timer counter and the key array back to the
// state of a fresh program, in which frame boundaries do not wait.
void resetClock();

// Puts the sound side's state back to that of a fresh program: every
// register, queue record, generator, count and table zero, no stream, the
// output Silent. (Its audio output's own file-scope state is set afresh by
// each start-up.)
void resetSound();

}  // namespace rttest

#endif
