/*
 * What the other subsystems tell a run's session: the cycles each family
 * of calls charged (for the profile), each chip write (for the sound's
 * hash in a recording) and each key read's result (recorded, or answered
 * from a recording). C++ only.
 */
#ifndef RTSIM_SESSION_H
#define RTSIM_SESSION_H

#include <cstddef>
#include <cstdint>

#include "runtime/runtime.h"

namespace rt {
// The families of calls a profile counts apart. The program's own waits
// are what the picture's cycles leave when these are taken away.
enum Family { kBlits, kSoundAccesses, kKeyReads, kGraphicsMemory, kFamilies };
}  // namespace rt

extern "C" {
// Cycles charged by each family since the start, modulo 2^32.
extern uint32_t __rt_familycycles[rt::kFamilies];
// The hash of every chip write since the session's start: register, value
// and sound tick, counted from the session's start (__rt_soundbase).
extern uint64_t __rt_soundhash;
extern uint32_t __rt_soundbase;
// A key read's result, as the program is to see it: recorded when
// recording; the recording's when replaying.
int __rt_SessionRead(int row, int value);

// The lifecycle's, the flip's and the clock's hooks (runtime/session.cpp,
// runtime/profile.cpp). Before the start-up: the recording to replay read
// and checked, the files to write opened; null, or why rt_Init must refuse.
const char *__rt_OpenSession(void);
// After a start-up that succeeded: the first picture begins.
void __rt_StartSession(void);
// At rt_Exit: the files written to their end, the replay's verdict told;
// after a start-up that failed, the files closed.
void __rt_EndSession(void);
// What rtSim_QuitWanted answers, from the quit flag's value.
int __rt_SessionQuit(int quit);
// At a frame boundary of a running library: whether to switch the display
// (`wanted`: Alt+Enter was pressed).
bool __rt_SessionSwitch(bool wanted);
// In rt_Flip: the picture's cycles are all charged and `fill` is to come;
// then, the fill charged, `picture` is to be shown.
void __rt_PictureCharged(int32_t fill);
void __rt_PictureReady(BITMAP *picture);
// The budget overlay (runtime/overlay.cpp): F3 looked at, at a frame
// boundary; each picture's cycles and frames noted; and the picture to
// present, the overlay drawn on a copy of it while it is shown.
void __rt_CheckOverlayKey(void);
void __rt_NoteOverlayPicture(uint32_t cycles, uint32_t frames);
BITMAP *__rt_OverlaidPicture(BITMAP *picture);
// On a second end signal, which ends the process: what is buffered goes to
// the files (async-signal-safe).
void __rt_FlushSessionFromSignal(void);
}

namespace rt {

// A file written as the program runs, buffered: `name` is the variable
// that named it, for messages. A write that fails says so in a line and
// ends the file; the program runs on. The flush from a signal writes what
// was buffered up to the last whole record put.
class OutFile {
 public:
  explicit OutFile(const char *name) : name_(name) {}
  // Opens the file the variable names; false, with a line, when it cannot.
  bool open();
  bool isOpen() const { return fd_ >= 0; }
  void put(const void *bytes, size_t count);
  void close();
  void flushFromSignal();

 private:
  void flush();
  void fail(int error);
  static constexpr size_t kBufferBytes = 8192;
  const char *name_;
  char path_[4096] = {};
  int fd_ = -1;
  char buffer_[kBufferBytes] = {};
  volatile size_t used_ = 0;
};

// The profile's part of the hooks (runtime/profile.cpp).
void openProfile();
void startProfile();
void profilePicture(int32_t fill);
void closeProfile();
void flushProfileFromSignal();

// A family's charge: counted to it, then charged.
inline void charge(Family family, int cycles) {
  __rt_familycycles[family] += static_cast<uint32_t>(cycles);
  rt_WaitCycles(cycles);
}

// What a call charged since `start` (the cycle total then), counted to its family.
inline void countSince(Family family, uint32_t start) { __rt_familycycles[family] += __rt_TotalCycles - start; }

// One step of the chip writes' hash (a multiply and two rotations; the
// multiplier is MurmurHash3's).
inline void noteChipWrite(uint32_t reg, uint32_t value, uint32_t tick) {
  const uint64_t word = (uint64_t{tick - __rt_soundbase} << 16) | (reg << 8) | value;
  const uint64_t mixed = (__rt_soundhash ^ word) * 0x87C37B91114253D5u;
  __rt_soundhash = (mixed << 31) | (mixed >> 33);
}

}  // namespace rt

#endif  // RTSIM_SESSION_H
