/*
 * Input, the door for the runtime: its start at rt_Init, and the display
 * switch that the library itself looks for (Alt and Enter, or the page's
 * request), so that which desktop key is which stays in input/. C++ only.
 */
#ifndef RTSIM_INPUT_H
#define RTSIM_INPUT_H

namespace rt {
// The capture keys, as bits of __rt_CaptureKeysDown: F6 and F8.
constexpr int kScreenshotKey = 1;
constexpr int kRecordKey = 2;

// Polls the pads, at each tick of the library's timer, on the timer's
// thread; never waits (a tick that comes while the program's thread
// changes the pads' state skips its poll).
void tickPads();
}  // namespace rt

extern "C" {
// Starts what input needs beyond Allegro's keyboard handler (installed
// first): the latch of every press and the pads.
void __rt_StartInput(void);
// Whether a request of __rt_AskDisplaySwitch is not yet taken (this look
// takes it).
bool __rt_DisplaySwitchAsked(void);
// Whether Alt and Enter are both down now.
bool __rt_AltEnterDown(void);
// Asks for the display switch without any key: the browser page's
// full-screen button, and the browser leaving full screen by itself. The
// page calls it between two of the program's steps.
void __rt_AskDisplaySwitch(void);
// Which of the capture keys are down now.
int __rt_CaptureKeysDown(void);
}

#endif  // RTSIM_INPUT_H
