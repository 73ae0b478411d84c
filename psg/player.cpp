/*
 * PSG file player: plays a recording of the sound chip's register writes
 * one frame a call, through the chip's ports like the program's own writes.
 * Depends on the sound chip's public ports, the C library's file streams
 * and POSIX files (the open that cannot wait).
 *
 * The file: the signature "PSG" 0x1A, then from offset 4 one-byte commands.
 * 0x00-0xFC select a register (low 4 bits) and write the next byte to it;
 * 0xFD ends the music; 0xFE n ends the frame and lets n more frames pass;
 * 0xFF ends the frame. The end of the file ends the music too.
 *
 * The music's writes go through the channel mask (psg/channels.cpp), and a
 * paused player (psg/pause.cpp) plays nothing.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "psg/psg_private.h"

extern "C" {
FILE *__psg_file = nullptr;
int32_t __psg_loop;
int32_t __psg_framewait;
}

namespace {

// A looping stream that never ends a frame would rewind for ever within one
// call: the second rewind of a call ends its frame.
constexpr int kRewindsPerCall = 2;

void closeFile() {
  if (__psg_file) {
    std::fclose(__psg_file);
    __psg_file = nullptr;
  }
}

// The end of the music: a looping file goes back to its first command
// (true); otherwise the chip is silenced and the file closed (false).
bool rewindOrStop() {
  if (!__psg_loop) {
    psg::silence();
    closeFile();
    return false;
  }
  std::fseek(__psg_file, psg::kFirstCommand, SEEK_SET);
  return true;
}

}  // namespace

// The open does not wait (O_NONBLOCK), the descriptor is checked to be a
// regular file, and only then is it made blocking again for the reads.
std::FILE *psg::openRegularFile(const char *filename) {
  const int fd = open(filename, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  const int flags = fcntl(fd, F_GETFL);
  std::FILE *file = nullptr;
  if (fstat(fd, &st) != 0) {
  } else if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
  } else if (flags != -1 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) {
    file = fdopen(fd, "rb");
  }
  if (!file) {
    const int saved = errno;
    close(fd);
    errno = saved;
  }
  return file;
}

extern "C" {

int psg_OpenFile(const char *filename, int loop) {
  psg::endPause();
  psg::forgetMusic();
  psg::silence();
  closeFile();
  __psg_loop = loop;
  if (!filename || !(__psg_file = psg::openRegularFile(filename))) return 0;
  unsigned char signature[sizeof psg::kSignature];
  if (std::fread(signature, 1, sizeof signature, __psg_file) != sizeof signature ||
      std::memcmp(signature, psg::kSignature, sizeof signature) != 0) {
    closeFile();
    return 0;
  }
  __psg_framewait = 0;
  return -1;
}

int psg_Update(void) {
  if (!__psg_file) return 0;
  if (__psg_paused) return -1;
  if (__psg_framewait != 0) {
    --__psg_framewait;
    return -1;
  }
  const auto next = [] { return std::fgetc(__psg_file); };
  int rewinds = 0;
  bool rewound = false;
  // Every command but a register write ends the call or rewinds, which
  // happens twice at most.
  for (int writes = 0; writes < psg::kWritesPerFrame;) {
    const psg::Command command = psg::readCommand(next, rewound);
    rewound = false;
    switch (command.kind) {
      case psg::Command::kEndOfFrame:
        return -1;
      case psg::Command::kWait:
        __psg_framewait = command.operand;
        return -1;
      case psg::Command::kEndOfMusic:
        if (!rewindOrStop()) return 0;
        if (++rewinds == kRewindsPerCall) return -1;
        rewound = true;
        break;
      case psg::Command::kWrite:
        psg::musicWrite(command.code, command.operand);
        ++writes;
        break;
    }
  }
  // The frame ends after its bounded writes; the next call goes on from
  // the command after them.
  return -1;
}

void psg_CloseFile(void) {
  psg::endPause();
  psg::silence();
  closeFile();
}
}
