/*
 * Runtime lifecycle: rt_Init brings up Allegro, the keyboard, the timer, the
 * sound side, the back buffers and the first display mode and shows the
 * start-up frames; rt_Exit shuts the sound down and releases the buffers.
 * Also the two desktop calls: the quit flag and the window title.
 *
 * Depends on Allegro's system, keyboard, timer and bitmap calls, the display,
 * the cycle clock, the graphics budget, the sound side and the handling of
 * desktop faults.
 */
#include "graphics/graphics_private.h"
#include "runtime/runtime_private.h"
#include "sound/sound_private.h"

extern "C" {

std::atomic<int> __rt_quitvar;

void __rt_quitfunc(void) { __rt_quitvar.store(-1); }

int rtSim_QuitWanted(void) { return __rt_quitvar.load(); }

void rtSim_SetWindowTitle(const char *title) {
  // Allegro's call goes through the system driver, which is missing when
  // start-up found no display.
  if (system_driver) set_window_title(title);
}

int rt_Init(void) {
  // Without a system driver (no X display) every later Allegro call would
  // crash, so give up as when no display mode opens; rt_Exit still copes.
  __rt_HandleLostDisplay();
  if (allegro_init() != 0) return 0;
  __rt_HandleEndSignals();
  install_keyboard();
  install_timer();
  enable_hardware_cursor();
  __ay_Init();
  set_display_switch_mode(SWITCH_BACKGROUND);
  install_int_ex(__rt_timerfunc, BPS_TO_TIMER(rt::kTimerHz));
  __rt_freememory = rt::kGraphicsMemoryBytes;
  for (BITMAP *&buffer : __rt_backbuf) {
    buffer = create_bitmap(rt::kScreenWidth, rt::kScreenHeight);
    // Everything after this needs both back buffers.
    if (!buffer) return 0;
    clear_bitmap(buffer);
  }
  __rt_bufptr = 0;
  // The toggle inverts this back first, so the window is tried first.
  __rt_fullscreen = ~__rt_fullscreen;
  if (!__rt_ToggleFullScreen(0)) return 0;
  for (int frame = 0; frame < rt::kStartupFrames; ++frame) rt_Flip();
  return -1;
}

void rt_Exit(void) {
  __ay_Exit();
  for (int i = 1; i >= 0; --i) {
    if (__rt_backbuf[i]) {
      destroy_bitmap(__rt_backbuf[i]);
      __rt_backbuf[i] = nullptr;
    }
  }
}
}
