/*
 * A run's session: the seed of its chance, the profile's hooks, and a
 * session recorded (RTSIM_RECORD=path) or replayed (RTSIM_REPLAY=path).
 *
 * A recording (docs/recording.md) holds, in the order the program met
 * them, every key read's row and result, the quit request the program
 * saw, each display switch, and for each picture shown the hashes of its
 * pixels and of every chip write so far; the seed in its header. A replay
 * answers every read from it, raises the quit flag where the program saw
 * it and where the recording ends, and compares each picture: at the first
 * difference it says at which picture and in what, raises the quit flag
 * and stops comparing; at rt_Exit it says how many pictures matched. The
 * whole recording is read and checked before anything starts: one that is
 * no recording, or of another version, is refused by rt_Init; one cut
 * short is replayed up to the cut, which is said when reached.
 *
 * Pictures and sound are the emulated machine's, so a session recorded on
 * screen replays headless, and the other way round.
 *
 * Depends on the C library's clock and files, the cycle clock, the quit
 * flag, the headless start, the profile and the sound side's offline
 * output (the samples a headless run makes).
 */
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/runtime_private.h"
#include "runtime/session.h"
#include "sound/sound.h"
#include "sound/sound_private.h"

extern "C" {
uint64_t __rt_soundhash;
uint32_t __rt_soundbase;
}

namespace {

// ---- The seed.

bool seedChosen;
uint32_t seed;

// SplitMix64's finaliser: the clock's nanoseconds spread over every bit.
uint32_t mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return static_cast<uint32_t>((z ^ (z >> 31)) >> 16);
}

void setSeed(uint32_t value) {
  seed = value;
  seedChosen = true;
}

// ---- The format: a header, then records of a tag and its payload, all
// numbers little-endian.

constexpr char kMagic[8] = {'R', 'T', 'S', 'I', 'M', 'R', 'E', 'C'};
constexpr uint16_t kVersion = 1;
constexpr size_t kHeaderBytes = 16;  // magic, version, 2 reserved bytes, seed
enum Tag : uint8_t { kRead = 'R', kQuit = 'Q', kSwitch = 'S', kPicture = 'P', kEnd = 'E' };

size_t payloadOf(uint8_t tag) {
  switch (tag) {
    case kRead:
      return 2;  // row, result
    case kQuit:
      return 0;
    case kSwitch:
      return 4;  // the frame boundary's number, from the session's start
    case kPicture:
      return 16;  // the picture's hash, the sound's
    case kEnd:
      return 4;  // the pictures recorded
    default:
      return SIZE_MAX;
  }
}

void putLe(uint8_t *at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t getLe(const uint8_t *at, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

// ---- The session's state.

enum Mode { kOff, kRecording, kReplaying, kParted };
// What the session does from the end of the start-up on (`opened`, until
// then), and what it does now.
Mode opened, mode;
rt::OutFile recording("RTSIM_RECORD");
uint32_t pictures;    // shown since the session's start
uint32_t matched;     // of them, replayed and found the same
uint32_t boundaries;  // frame boundaries since the session's start
bool quitRecorded;

// The replay: the recording in memory, where it stands, and where it is
// cut short (its size when it is whole).
char replayPath[4096];
uint8_t *replayed;
size_t replayedSize, cutAt, at;
bool whole;
char failure[sizeof replayPath + 256];

void record(uint8_t tag, const uint8_t *payload) {
  uint8_t bytes[1 + 16];
  bytes[0] = tag;
  const size_t n = payloadOf(tag);
  if (n > 0) std::memcpy(bytes + 1, payload, n);
  recording.put(bytes, 1 + n);
}

// The next record's tag, or 0 at the recording's end (its end record) or cut.
uint8_t nextTag() { return at < cutAt ? replayed[at] : 0; }

const uint8_t *take() {
  const uint8_t *payload = replayed + at + 1;
  at += 1 + payloadOf(replayed[at]);
  return payload;
}

// Whether the replay raised the quit flag: one raised otherwise (Ctrl+C,
// the close button) stops the replay short, which is no difference.
bool quitRaised;

void raiseQuit() {
  quitRaised = true;
  __rt_quitvar.store(-1);
}

// Where the replay has come to the recording's end or its cut: the quit
// request is raised, the program to end as the recorded one did.
void reachEnd() {
  if (at < cutAt) return;
  if (!whole) {
    std::fprintf(stderr, "rtsim: %s: the recording is cut short at byte %zu, after %u frames: the replay ends there\n",
                 replayPath, cutAt, matched);
    whole = true;  // said once
  }
  raiseQuit();
}

void part(const char *what) {
  std::fprintf(stderr, "rtsim: replay differs from the recording at frame %u (%s)\n", pictures, what);
  mode = kParted;
  raiseQuit();
}

// The hash of a picture's pixels, 8 bytes at a time in four lanes that
// the processor runs side by side (a word of a row to each lane in turn),
// each step a multiply, an xor, a multiply and a rotation (MurmurHash3's
// constants); the lanes are folded together at the end, in the same way.
constexpr int kLanes = 4;
static_assert(rt::kScreenWidth % (8 * kLanes) == 0, "whole rounds of the lanes a row");

uint64_t step(uint64_t h, uint64_t word) {
  h = (h ^ (word * 0x87C37B91114253D5u)) * 0x4CF5AD432745937Fu;
  return (h << 27) | (h >> 37);
}

uint64_t pictureHash(BITMAP *picture) {
  uint64_t lane[kLanes] = {0x9E3779B97F4A7C15u, 1, 2, 3};
  for (int y = 0; y < rt::kScreenHeight; ++y) {
    const uint8_t *line = picture->line[y];
    for (int x = 0; x < rt::kScreenWidth; x += 8 * kLanes) {
      for (int l = 0; l < kLanes; ++l) {
        uint64_t word;
        std::memcpy(&word, line + x + 8 * l, sizeof word);
        lane[l] = step(lane[l], word);
      }
    }
  }
  uint64_t h = lane[0];
  for (int l = 1; l < kLanes; ++l) h = step(h, lane[l]);
  return h;
}

// Reads and checks the whole recording; null, or why it is refused.
const char *loadReplay(const char *path) {
  std::snprintf(replayPath, sizeof replayPath, "%s", path);
  const auto refuse = [](const char *why) {
    std::snprintf(failure, sizeof failure, "RTSIM_REPLAY: %s: %s", replayPath, why);
    return failure;
  };
  FILE *file = std::fopen(path, "rb");
  if (!file) return refuse(std::strerror(errno));
  std::free(replayed);
  replayed = nullptr;
  replayedSize = 0;
  size_t room = 0;
  for (;;) {
    if (replayedSize == room) {
      room = room ? 2 * room : 65536;
      auto *grown = static_cast<uint8_t *>(std::realloc(replayed, room));
      if (!grown) {
        std::fclose(file);
        return refuse("out of memory");
      }
      replayed = grown;
    }
    const size_t n = std::fread(replayed + replayedSize, 1, room - replayedSize, file);
    replayedSize += n;
    if (n == 0) break;
  }
  const bool readError = std::ferror(file);
  std::fclose(file);
  if (readError) return refuse("cannot be read");
  if (replayedSize == 0) return refuse("empty (0 bytes), not a recording");
  if (replayedSize < kHeaderBytes || std::memcmp(replayed, kMagic, sizeof kMagic) != 0) {
    return refuse("not a recording of an rtsim session");
  }
  const auto version = static_cast<unsigned>(getLe(replayed + 8, 2));
  if (version != kVersion) {
    static char why[96];
    std::snprintf(why, sizeof why, "a recording of format version %u; this library reads version %u", version,
                  static_cast<unsigned>(kVersion));
    return refuse(why);
  }
  setSeed(static_cast<uint32_t>(getLe(replayed + 12, 4)));
  // Where the replay ends: at the end record of a whole recording; else at
  // the cut, the first record that is unknown or runs past the file's end.
  size_t pos = kHeaderBytes;
  whole = false;
  while (pos < replayedSize) {
    const size_t payload = payloadOf(replayed[pos]);
    if (payload == SIZE_MAX || payload >= replayedSize - pos) break;
    if (replayed[pos] == kEnd) {
      whole = true;
      break;
    }
    pos += 1 + payload;
  }
  cutAt = pos;
  at = kHeaderBytes;
  return nullptr;
}

}  // namespace

extern "C" {

uint32_t rtSim_RandomSeed(void) {
  if (!seedChosen) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    setSeed(mix(static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec)));
  }
  return seed;
}

const char *__rt_OpenSession(void) {
  mode = opened = kOff;
  const char *replay = std::getenv("RTSIM_REPLAY");
  if (replay && *replay) {
    if (const char *why = loadReplay(replay)) return why;
    const char *record = std::getenv("RTSIM_RECORD");
    if (record && *record) std::fputs("rtsim: RTSIM_RECORD is left alone while replaying\n", stderr);
    opened = kReplaying;
  } else if (recording.open()) {
    opened = kRecording;
  }
  rt::openProfile();
  return nullptr;
}

void __rt_StartSession(void) {
  mode = opened;
  quitRaised = false;
  __rt_soundhash = 0;
  __rt_soundbase = __ay_TotalTime;
  pictures = 0;
  matched = 0;
  boundaries = 0;
  quitRecorded = false;
  if (mode == kRecording) {
    uint8_t header[kHeaderBytes] = {};
    std::memcpy(header, kMagic, sizeof kMagic);
    putLe(header + 8, kVersion, 2);
    putLe(header + 12, rtSim_RandomSeed(), 4);
    recording.put(header, sizeof header);
  }
  rt::startProfile();
  if (mode == kReplaying) reachEnd();
}

void __rt_EndSession(void) {
  rt::closeProfile();
  if (mode == kRecording) {
    uint8_t count[4];
    putLe(count, pictures, 4);
    record(kEnd, count);
  } else if (mode == kReplaying) {
    if (at >= cutAt) {
      std::fprintf(stderr, "rtsim: replay matched %u frames\n", matched);
    } else if (__rt_quitvar.load() && !quitRaised) {
      std::fprintf(stderr,
                   "rtsim: replay stopped by a quit request after %u matched frames, before the recording's end\n",
                   matched);
    } else {
      // The program ended before the recorded one did.
      part("reads");
    }
  }
  // Also after a start-up that failed: what was opened for it is closed.
  recording.close();
  std::free(replayed);
  replayed = nullptr;
  replayedSize = cutAt = at = 0;
  mode = opened = kOff;
}

int __rt_SessionRead(int row, int value) {
  if (mode == kRecording) {
    const uint8_t payload[2] = {static_cast<uint8_t>(row), static_cast<uint8_t>(value)};
    record(kRead, payload);
  } else if (mode == kReplaying) {
    const uint8_t tag = nextTag();
    if (tag == kRead && replayed[at + 1] == static_cast<uint8_t>(row)) {
      value = take()[1];
      reachEnd();
    } else if (tag != 0) {
      part("reads");
    }
  }
  return value;
}

int __rt_SessionQuit(int quit) {
  if (mode == kRecording && quit && !quitRecorded) {
    record(kQuit, nullptr);
    quitRecorded = true;
  } else if (mode == kReplaying && nextTag() == kQuit) {
    take();
    raiseQuit();
    reachEnd();
    return -1;
  }
  return quit;
}

bool __rt_SessionSwitch(bool wanted) {
  const uint32_t boundary = boundaries++;
  if (mode == kRecording && wanted) {
    uint8_t payload[4];
    putLe(payload, boundary, 4);
    record(kSwitch, payload);
  } else if (mode == kReplaying) {
    // The recording's switches, at their boundaries; none without a display.
    wanted = nextTag() == kSwitch && getLe(replayed + at + 1, 4) == boundary;
    if (wanted) {
      take();
      reachEnd();
    }
    return wanted && !__rt_headless;
  }
  return wanted;
}

void __rt_PictureCharged(int32_t fill) { rt::profilePicture(fill); }

void __rt_PictureReady(BITMAP *picture) {
  if (__rt_headless) __rt_MakeHeadlessSound();
  if (mode == kOff || mode == kParted || !picture) {
    ++pictures;
    return;
  }
  uint8_t payload[16];
  putLe(payload, pictureHash(picture), 8);
  putLe(payload + 8, __rt_soundhash, 8);
  if (mode == kRecording) {
    record(kPicture, payload);
  } else if (nextTag() != kPicture) {
    if (nextTag() != 0) part("reads");
  } else {
    const uint8_t *recorded = take();
    if (std::memcmp(recorded, payload, 8) != 0) {
      part("picture");
    } else if (std::memcmp(recorded + 8, payload + 8, 8) != 0) {
      part("sound");
    } else {
      ++matched;
    }
    if (mode == kReplaying) reachEnd();
  }
  ++pictures;
}

void __rt_FlushSessionFromSignal(void) {
  rt::flushProfileFromSignal();
  recording.flushFromSignal();
}
}
