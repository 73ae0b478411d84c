/*
 * A test double of ioctl for Allegro's Linux joystick driver on a machine
 * without a pad: for the FIFOs named to it, it answers the driver's
 * joystick queries (axes, buttons, version, name) as a pad's device would;
 * every other call goes to the kernel as it came. Linked into a test, or
 * preloaded into a program (LD_PRELOAD) that finds its FIFOs in
 * RTSIM_TEST_PADS: "PATH:AXES:BUTTONS", several joined by commas.
 */
#ifndef RTSIM_TESTS_SUPPORT_PAD_IOCTL_H
#define RTSIM_TESTS_SUPPORT_PAD_IOCTL_H

#ifdef __cplusplus
extern "C" {
#endif

/* The FIFO at `path`, now or once it is made, answers as a pad of `axes`
 * axes and `buttons` buttons (up to 4 pads). 0 when taken, -1 when there is
 * no room. */
int padioctl_Answer(const char *path, int axes, int buttons);

#ifdef __cplusplus
}
#endif

#endif
