/*
 * PSG file scan: how many frames a PSG file plays from its first command to
 * the end of its music, found by reading the command stream once without
 * playing it. It counts frames as the player plays them: a file played once
 * gives exactly that many calls of psg_Update that return -1, and a looped
 * one comes round every that many frames.
 *
 * Depends on the file format's constants and the player's open, which
 * cannot wait.
 */
#include <cstdio>
#include <cstring>

#include "psg/psg_private.h"

namespace {

// Music runs far shorter than this: 64 MiB of commands play for hours. A
// longer stream is not read to its end, so that a huge or hostile file
// costs the program no more than a moment; its length is unknown.
constexpr long kLongestScan = 64L << 20;

// The frames of the command stream from the file's position on: 0xFF is
// one, 0xFE n is 1 + n, and so is every run of kWritesPerFrame register
// writes that ends no frame; the music ends at 0xFD, at the end of the file
// and at a command that the end of the file cuts short, as the player ends
// it. False when the stream runs on past kLongestScan.
bool countFrames(FILE *f, uint32_t &frames) {
  // The stream is this function's alone: reading it without the stream's
  // lock makes a long file's scan several times faster.
  const auto next = [f] { return getc_unlocked(f); };
  frames = 0;
  int writes = 0;
  for (long read = 0; read < kLongestScan; read += 2) {
    const int command = next();
    if (command == EOF || command == psg::kEndOfMusic) return true;
    if (command == psg::kEndOfFrame) {
      ++frames;
      writes = 0;
      continue;
    }
    const int operand = next();
    if (operand == EOF) return true;
    if (command == psg::kWait) {
      frames += 1 + static_cast<uint32_t>(operand);
      writes = 0;
    } else if (++writes == psg::kWritesPerFrame) {
      ++frames;
      writes = 0;
    }
  }
  return false;
}

}  // namespace

extern "C" int rtSim_ScanPsgFile(const char *filename, uint32_t *frames) {
  if (!filename || !frames) return 0;
  FILE *f = psg::openRegularFile(filename);
  if (!f) return 0;
  unsigned char signature[sizeof psg::kSignature];
  const bool isPsg = std::fread(signature, 1, sizeof signature, f) == sizeof signature &&
                     std::memcmp(signature, psg::kSignature, sizeof signature) == 0;
  uint32_t counted = 0;
  const bool ended = isPsg && countFrames(f, counted);
  // A read that failed is no end of the music: the length is unknown.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (!ended || failed) return 0;
  *frames = counted;
  return -1;
}
