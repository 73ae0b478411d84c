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

// The pads: found once, at the first start-up (none is no fault); polled at
// most once a frame of the cycle clock, by the matrix's reads; and the
// matrix keys that they hold down at the last poll, by row (down bits).
void startPads();
void pollPads();
int padKeysDown(int row);

}  // namespace rt

#endif  // RTSIM_INPUT_PRIVATE_H
