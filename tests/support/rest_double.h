// Test double for the frame wait's clock and sleep (runtime/sleep.cpp),
// linked into a test binary in place of the library's. Forwarding, it
// reads the monotonic clock and sleeps as the library does. Simulating, it
// sleeps not at all: a perfect 250 Hz timer of simulated time moves on to
// the deadline asked for and ticks through the library's timer callback
// (which stamps each tick with the simulated time), and every sleep asked
// for is recorded, so that a test asserts the clock's plan of sleeps
// instead of timing real waits.
#ifndef RTSIM_TESTS_REST_DOUBLE_H
#define RTSIM_TESTS_REST_DOUBLE_H

#include <cstdint>
#include <functional>
#include <vector>

namespace restdouble {

extern std::vector<unsigned> sleeps;  // every sleep asked for while simulating, in microseconds
// Runs at the end of each simulated sleep, after the ticks of its time.
extern std::function<void(unsigned us)> during;

// Starts simulating from now, with the timer's next tick `firstTickUs`
// microseconds away and its last one a tick before that (a timer that is
// late has ticked longer ago); forgets the sleeps recorded and the hook.
void simulate(unsigned firstTickUs = 3999, unsigned lastTickAgoUs = 0);
void forward();
// Makes the timer's n-th tick from now (1 is the next) come `us` late, as
// from a thread woken late; the ticks after it keep to the timer's grid.
void delayTick(unsigned n, unsigned us);

}  // namespace restdouble

#endif
