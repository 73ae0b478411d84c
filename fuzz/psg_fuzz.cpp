// Fuzz target: arbitrary bytes written to a file, scanned, and played, once
// and looped, for a bounded number of frames. Every call must return,
// nothing may crash or leak, and played once the music must last the frames
// that the scan counted.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "psg/psg_private.h"
#include "runtime/runtime_private.h"

namespace {

constexpr int kFrames = 64;
// Within this size a frame's writes stay far below a frame of cycles, so
// the clock never waits for real time (there is no timer here).
constexpr size_t kMaxInput = 4096;

// The file every input is written to, removed at exit.
char scratch[4096];

const char *scratchFile() {
  if (!scratch[0]) {
    const char *dir = std::getenv("TMPDIR");
    std::snprintf(scratch, sizeof scratch, "%s/psg-fuzz-XXXXXX", dir ? dir : "/tmp");
    close(mkstemp(scratch));
    std::atexit([] { unlink(scratch); });
  }
  return scratch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > kMaxInput) return 0;
  FILE *f = std::fopen(scratchFile(), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  uint32_t scanned = 0;
  const int scannedOk = rtSim_ScanPsgFile(scratchFile(), &scanned);
  for (int loop : {0, 1}) {
    __rt_expendedcycles = 0;
    const int opened = psg_OpenFile(scratchFile(), loop);
    if (opened != scannedOk) std::abort();  // the scan refuses what the player refuses
    uint32_t played = 0;
    bool ended = false;
    for (int frame = 0; frame < kFrames; ++frame) {
      __rt_expendedcycles = 0;
      const int playing = psg_Update();
      if (!opened && playing) std::abort();  // a refused file never plays
      ended |= !playing;
      if (!ended) ++played;
    }
    // Played once, the music lasts the frames that the scan counted.
    if (opened && !loop && (ended ? played != scanned : scanned < kFrames)) std::abort();
    psg_CloseFile();
    if (__psg_file) std::abort();
  }
  return 0;
}
