/*
 * Keyboard, the door for the runtime: the desktop's shortcut keys that the
 * library itself reads, so that which desktop key is which stays in
 * input/. C++ only.
 */
#ifndef RTSIM_INPUT_H
#define RTSIM_INPUT_H

namespace rt {
// The capture keys, as bits of __rt_CaptureKeysDown: F6 and F8.
constexpr int kScreenshotKey = 1;
constexpr int kRecordKey = 2;
}  // namespace rt

extern "C" {
// Whether Alt and Enter, the display switch, are both down now.
bool __rt_DisplaySwitchKeysDown(void);
// Which of the capture keys are down now.
int __rt_CaptureKeysDown(void);
}

#endif  // RTSIM_INPUT_H
