/*
 * Keyboard, the door for the runtime: the desktop's shortcut keys that the
 * library itself reads, so that which desktop key is which stays in
 * input/. C++ only.
 */
#ifndef RTSIM_INPUT_H
#define RTSIM_INPUT_H

extern "C" {
// Whether Alt and Enter, the display switch, are both down now.
bool __rt_DisplaySwitchKeysDown(void);
}

#endif  // RTSIM_INPUT_H
