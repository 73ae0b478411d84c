// Test double for Allegro's rest, linked into a test binary in place of the
// real call. Forwarding, it sleeps as Allegro does. Simulating, it sleeps
// not at all: a perfect 250 Hz timer of simulated time moves on by the
// milliseconds asked for and adds its ticks to the clock's tick counter,
// and every sleep asked for is recorded, so that a test asserts the clock's
// plan of sleeps instead of timing real waits.
#ifndef RTSIM_TESTS_REST_DOUBLE_H
#define RTSIM_TESTS_REST_DOUBLE_H

#include <functional>
#include <vector>

namespace restdouble {

extern std::vector<unsigned> sleeps;  // every rest asked for while simulating, in ms
// Runs at the end of each simulated rest, after the ticks of its time.
extern std::function<void(unsigned ms)> during;

// Starts simulating from now, with the timer's next tick `firstTickUs`
// microseconds away; forgets the sleeps recorded and the hook.
void simulate(unsigned firstTickUs = 4000);
void forward();

}  // namespace restdouble

#endif
