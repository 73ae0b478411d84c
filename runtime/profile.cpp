/*
 * The profile (RTSIM_PROFILE=path): a CSV of one row a picture, what its
 * calls charged by family, read from the families' counters at each flip
 * (the clock's charge itself counts nothing). A picture begins where the
 * previous one's flip filled its frame (the first at the end of the
 * start-up); its cycles are those charged up to its flip, before the
 * flip's fill, and its frames the frame periods it took, fill and all:
 * (cycles + fill) / RT_CYCLES_PER_FRAME, 1 for a picture on time. The
 * frames are the emulated machine's, so the profile is the same on any
 * host, paced, headless or replayed.
 *
 * Columns: picture, cycles, frames, then the families: blits (rt_Blit,
 * rt_MaskedBlit), sound (ay_Write, ay_Read, and so the player's writes),
 * keys (rt_ReadKeyboard), uploads (rt_UploadGraphic, rt_FreeGraphic),
 * waits (what is left: the program's own rt_WaitCycles and rt_WaitEvent,
 * and psg_Pause's fade), then fill (the flip's charge up to the frame's end).
 *
 * Each picture's cycles and frames go to the budget overlay too, profile
 * or not.
 *
 * Depends on the cycle clock's total, the families' counters and the
 * budget overlay.
 */
#include <cstdio>

#include "runtime/session.h"

extern "C" {
uint32_t __rt_familycycles[rt::kFamilies];
}

namespace {

rt::OutFile profile("RTSIM_PROFILE");
bool started;
uint32_t picture;
uint32_t pictureStart;
uint32_t familyStart[rt::kFamilies];

constexpr char kHeader[] = "picture,cycles,frames,blits,sound,keys,uploads,waits,fill\n";

void beginPicture(uint32_t at) {
  pictureStart = at;
  for (int f = 0; f < rt::kFamilies; ++f) familyStart[f] = __rt_familycycles[f];
}

}  // namespace

namespace rt {

void openProfile() {
  started = false;
  if (profile.open()) profile.put(kHeader, sizeof kHeader - 1);
}

void startProfile() {
  started = profile.isOpen();
  picture = 0;
  beginPicture(__rt_TotalCycles);
}

void profilePicture(int32_t fill) {
  const uint32_t cycles = __rt_TotalCycles - pictureStart;
  const uint64_t frames = (uint64_t{cycles} + static_cast<uint32_t>(fill)) / static_cast<uint32_t>(kCyclesPerFrame);
  __rt_NoteOverlayPicture(cycles, static_cast<uint32_t>(frames));
  if (!started) {
    beginPicture(__rt_TotalCycles + static_cast<uint32_t>(fill));
    return;
  }
  uint32_t family[kFamilies] = {};
  uint32_t waits = cycles;
  for (int f = 0; f < kFamilies; ++f) {
    family[f] = __rt_familycycles[f] - familyStart[f];
    waits -= family[f];
  }
  char row[160];
  const int n = std::snprintf(row, sizeof row, "%u,%u,%llu,%u,%u,%u,%u,%u,%d\n", picture, cycles,
                              static_cast<unsigned long long>(frames), family[kBlits], family[kSoundAccesses],
                              family[kKeyReads], family[kGraphicsMemory], waits, fill);
  profile.put(row, static_cast<size_t>(n));
  ++picture;
  beginPicture(__rt_TotalCycles + static_cast<uint32_t>(fill));
}

void closeProfile() {
  profile.close();
  started = false;
}

void flushProfileFromSignal() { profile.flushFromSignal(); }

}  // namespace rt
