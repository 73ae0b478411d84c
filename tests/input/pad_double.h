// Gamepads for Allegro's real Linux joystick driver, on a machine without
// any: each pad is a FIFO that the driver opens as its device (named to it
// through Allegro's in-memory configuration, so that no configuration file
// is written), and the test double of ioctl (tests/support/pad_ioctl.h)
// answers the driver's joystick queries for those FIFOs. The test writes the
// kernel's joystick events into them.
#ifndef RTSIM_TESTS_INPUT_PAD_DOUBLE_H
#define RTSIM_TESTS_INPUT_PAD_DOUBLE_H

namespace paddouble {

// Makes the FIFOs of pads 0 to `axes.size() - 1`, pad i with axes[i] axes
// and buttons[i] buttons, and names them to the joystick driver; call once,
// before Allegro's joystick is installed, with at most 4 pads.
void plug(const int *axes, const int *buttons, int pads);

// An event of pad `pad`, as the kernel's joystick device reports it.
void button(int pad, int number, bool down);
void axis(int pad, int number, int value);  // -32767 to 32767

// Pad `pad` pulled out: its device's name is gone (the driver keeps its
// descriptor, as of a device that no longer answers).
void unplug(int pad);

}  // namespace paddouble

#endif
