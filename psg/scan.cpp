/*
 * PSG file scan: how many frames a PSG file plays from its first command to
 * the end of its music, found by reading the command stream once without
 * playing it. It counts frames as the player plays them: a file played once
 * gives exactly that many calls of psg_Update that return -1, and a looped
 * one comes round every that many frames.
 *
 * Depends on the file format's constants and the C library's file streams.
 */
#include <cstdio>
#include <cstring>

#include "psg/psg_private.h"

namespace {

// The frames of the command stream from the file's position on: 0xFF is
// one, 0xFE n is 1 + n; the music ends at 0xFD, at the end of the file and
// at a command that the end of the file cuts short, as the player ends it.
uint32_t countFrames(FILE *f) {
  uint32_t frames = 0;
  for (;;) {
    const int command = std::fgetc(f);
    if (command == EOF || command == psg::kEndOfMusic) return frames;
    if (command == psg::kEndOfFrame) {
      ++frames;
      continue;
    }
    const int operand = std::fgetc(f);
    if (operand == EOF) return frames;
    if (command == psg::kWait) frames += 1 + static_cast<uint32_t>(operand);
  }
}

}  // namespace

extern "C" int rtSim_ScanPsgFile(const char *filename, uint32_t *frames) {
  if (!filename || !frames) return 0;
  FILE *f = std::fopen(filename, "rb");
  if (!f) return 0;
  unsigned char signature[sizeof psg::kSignature];
  const bool isPsg = std::fread(signature, 1, sizeof signature, f) == sizeof signature &&
                     std::memcmp(signature, psg::kSignature, sizeof signature) == 0;
  uint32_t counted = 0;
  if (isPsg) counted = countFrames(f);
  // A read that failed is no end of the music: the length is unknown.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (!isPsg || failed) return 0;
  *frames = counted;
  return -1;
}
