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

}  // namespace rt

#endif  // RTSIM_INPUT_PRIVATE_H
