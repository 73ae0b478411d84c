/*
 * Offline mode: the emulated machine runs with no display, no sound device,
 * no keyboard, no timer and no real-time pacing. rtSim_InitOffline starts
 * the library so (Allegro's driver-less system, memory back buffers, the
 * sound chip with no stream); the clock then counts cycles and feeds the
 * sound side but never waits, and the program pulls the chip's samples
 * itself with rtSim_RenderSamples, as many as the time it charged has made
 * due. Player, chip, queue and synthesis are those of the paced mode.
 *
 * Depends on Allegro's system start-up and bitmaps, the display's back
 * buffers, the graphics budget and the sound side's offline output.
 */
#include <cerrno>
#include <cstdlib>

#include "graphics/graphics_private.h"
#include "runtime/runtime_private.h"
#include "sound/sound_private.h"

extern "C" {

int __rt_offline;

int rtSim_InitOffline(void) {
  // One start-up a run: Allegro already started (by rt_Init or an earlier
  // offline start-up) is left as it is.
  if (system_driver) return 0;
  // Allegro's system driver that needs no desktop: memory bitmaps work,
  // and nothing else is installed.
  if (install_allegro(SYSTEM_NONE, &errno, std::atexit) != 0) return 0;
  __rt_offline = -1;
  __ay_InitOffline();
  __rt_freememory = rt::kGraphicsMemoryBytes;
  return __rt_CreateBackBuffers();
}

int rtSim_RenderSamples(uint16_t *samples, int count) {
  // Outside offline mode the stream consumes the queue: a pull would steal
  // its events.
  if (!__rt_offline || !samples || count <= 0) return 0;
  return static_cast<int>(__ay_RenderSamples(samples, static_cast<uint32_t>(count)));
}
}
