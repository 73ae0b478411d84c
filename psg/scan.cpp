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

// Music runs far shorter than this: 64 MiB of commands play for hours. A
// longer stream is not read to its end, so that a huge or hostile file
// costs the program no more than a moment; its length is unknown.
constexpr long kLongestScan = 64L << 20;

// The frames of the command stream from the file's position on: 0xFF is
// one, 0xFE n is 1 + n, and so is every run of kWritesPerFrame register
// writes that ends no frame; the music ends where the player ends it. False
// when the stream runs on past kLongestScan.
bool countFrames(FILE *f, uint32_t &frames) {
  // The stream is this function's alone: reading it without the stream's
  // lock makes a long file's scan several times faster.
  const auto next = [f] { return getc_unlocked(f); };
  frames = 0;
  int writes = 0;
  // A command is one or two bytes; counted as two, the scan stops within
  // kLongestScan bytes.
  for (long read = 0; read < kLongestScan; read += 2) {
    const psg::Command command = psg::readCommand(next, false);
    switch (command.kind) {
      case psg::Command::kEndOfMusic:
        return true;
      case psg::Command::kEndOfFrame:
        ++frames;
        writes = 0;
        break;
      case psg::Command::kWait:
        frames += 1 + static_cast<uint32_t>(command.operand);
        writes = 0;
        break;
      case psg::Command::kWrite:
        if (++writes == psg::kWritesPerFrame) {
          ++frames;
          writes = 0;
        }
        break;
    }
  }
  return false;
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
  const bool ended = isPsg && countFrames(f, counted);
  // A read that failed is no end of the music: the length is unknown.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (!ended || failed) return 0;
  *frames = counted;
  return -1;
}
