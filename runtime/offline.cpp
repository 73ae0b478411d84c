/*
 * Offline mode: the emulated machine runs with no display, no sound device,
 * no keyboard, no timer and no real-time pacing. rtSim_InitOffline starts
 * the library so (Allegro's driver-less system, memory back buffers, the
 * sound chip with no stream); the clock then counts cycles and feeds the
 * sound side but never waits, and the program pulls the chip's samples
 * itself with rtSim_RenderSamples (or band-limited, with
 * rtSim_RenderBandLimited), as many as the time it charged has made due.
 * Player, chip, queue and synthesis are those of the paced mode.
 *
 * Headless, rt_Init starts the same way but is the desktop's start-up in
 * all else: the start-up frames are charged, end signals raise the quit
 * flag, and the sound's samples are made at each picture (and dropped),
 * so the run charges, draws and sounds as on screen, only unpaced.
 *
 * Depends on Allegro's system start-up and bitmaps, the display's back
 * buffers, the graphics budget and the sound side's offline output.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/runtime_private.h"
#include "sound/sound.h"

namespace {

// Outside offline mode the stream consumes the queue: a pull would steal
// its events.
bool mayPull(const void *samples, int count) { return __rt_offline && __rt_running && samples && count > 0; }

}  // namespace

extern "C" {

int __rt_offline;
int __rt_headless;

bool __rt_HeadlessWanted(void) {
  const char *wanted = std::getenv("RTSIM_HEADLESS");
  return wanted && std::strcmp(wanted, "1") == 0;
}

bool __rt_StartHeadless(void) {
  __rt_HandleEndSignals();
  if (!__rt_allegrostarted) {
    if (install_allegro(SYSTEM_NONE, &errno, std::atexit) != 0) return false;
    __rt_allegrostarted = -1;
  }
  __rt_headless = -1;
  // The emulated time goes on from what was charged before, as on screen.
  __ay_InitOffline();
  return true;
}

void __rt_MakeHeadlessSound(void) {
  uint16_t samples[1024];
  while (__ay_RenderSamples(samples, sizeof samples / sizeof samples[0]) > 0) {}
}

int rtSim_InitOffline(void) {
  // While running, offline or not, nothing changes.
  if (__rt_running) return __rt_offline;
  // Allegro started for the desktop (by rt_Init) stays so.
  if (__rt_allegrostarted && !__rt_offline) return 0;
  // Allegro's system driver that needs no desktop: memory bitmaps work,
  // and nothing else is installed. It stays up, like the desktop's, for a
  // later offline start-up after rt_Exit.
  if (!__rt_allegrostarted) {
    if (install_allegro(SYSTEM_NONE, &errno, std::atexit) != 0) return 0;
    __rt_allegrostarted = -1;
  }
  __rt_offline = -1;
  __rt_ForgetQuitRequest();
  // The emulated time starts at 0, whatever was charged before (a
  // psg_OpenFile before the start-up, say): the sound's time starts there
  // too, and the frames and their samples count from it.
  __rt_ResetClock();
  __ay_InitOffline();
  return __rt_BeginRun();
}

int rtSim_RenderSamples(uint16_t *samples, int count) {
  if (!mayPull(samples, count)) return 0;
  return static_cast<int>(__ay_RenderSamples(samples, static_cast<uint32_t>(count)));
}

int rtSim_RenderBandLimited(float *samples, int count) {
  if (!mayPull(samples, count)) return 0;
  return static_cast<int>(__ay_RenderBandLimited(samples, static_cast<uint32_t>(count)));
}
}
