/*
 * Input, private side: what the keyboard matrix and the pads share. C++
 * only.
 */
#ifndef RTSIM_INPUT_PRIVATE_H
#define RTSIM_INPUT_PRIVATE_H

namespace rt {

// Latches presses of matrix row `row` (0 to 10), the keys of `mask`: each
// shows at the row's next read, once, whether or not it is still down. Any
// thread.
void latchKeys(int row, int mask);

// The pads: found at the start-up (none is no fault); polled at each tick
// of the timer (rt::tickPads, input/input.h); looked after (pads gone,
// pads plugged in) by the matrix's reads, at most once a frame of the
// cycle clock; and the matrix keys that they held down at the last poll,
// by row (down bits), for any thread.
void startPads();
void lookAfterPads();
int padKeysDown(int row);

}  // namespace rt

#endif  // RTSIM_INPUT_PRIVATE_H
