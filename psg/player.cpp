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

using psg::kEndOfFrame;
using psg::kEndOfMusic;
using psg::kFirstCommand;
using psg::kSignature;
using psg::kWait;
constexpr int kNoByte = -1;
// A looping stream that never ends a frame would rewind for ever within one
// call: the second rewind of a call ends its frame.
constexpr int kRewindsPerCall = 2;

// Turns every tone and noise output off; the volumes are left alone.
void silence() {
  ay_Write(AY_SELECT_PORT, AY_MIXER);
  ay_Write(AY_DATA_PORT, 0xFF);
}

void closeFile() {
  if (__psg_file) {
    std::fclose(__psg_file);
    __psg_file = nullptr;
  }
}

// The next byte, or kNoByte at the end of the file or when the read fails.
int readByte() {
  const int c = std::fgetc(__psg_file);
  return c == EOF ? kNoByte : c;
}

// A register write: the command selects the register, the next byte is its
// value; counted in `writes`. Returns the command after it; a write cut
// short by the end of the file is not carried out, and the end of the file
// comes next.
int writeRegister(int command, int &writes) {
  const int value = readByte();
  if (value == kNoByte) return kNoByte;
  ay_Write(AY_SELECT_PORT, command);
  ay_Write(AY_DATA_PORT, value);
  ++writes;
  return readByte();
}

// The end of the music: a looping file goes back to its first command
// (true); otherwise the chip is silenced and the file closed (false).
bool rewindOrStop() {
  if (!__psg_loop) {
    silence();
    closeFile();
    return false;
  }
  std::fseek(__psg_file, kFirstCommand, SEEK_SET);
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
  silence();
  closeFile();
  __psg_loop = loop;
  if (!filename || !(__psg_file = psg::openRegularFile(filename))) return 0;
  unsigned char signature[sizeof kSignature];
  if (std::fread(signature, 1, sizeof signature, __psg_file) != sizeof signature ||
      std::memcmp(signature, kSignature, sizeof signature) != 0) {
    closeFile();
    return 0;
  }
  __psg_framewait = 0;
  return -1;
}

int psg_Update(void) {
  if (!__psg_file) return 0;
  if (__psg_framewait != 0) {
    --__psg_framewait;
    return -1;
  }
  int rewinds = 0, writes = 0;
  int command = readByte();
  // Every command but a register write ends the call or rewinds, which
  // happens twice at most.
  while (writes < psg::kWritesPerFrame) {
    switch (command) {
      case kEndOfFrame:
        return -1;
      case kWait: {
        const int count = readByte();
        // A wait cut short by the end of the file ends the music.
        if (count == kNoByte) {
          command = kNoByte;
          break;
        }
        __psg_framewait = count;
        return -1;
      }
      case kNoByte:
      case kEndOfMusic:
        if (!rewindOrStop()) return 0;
        if (++rewinds == kRewindsPerCall) return -1;
        // The first command after a rewind is not tested for the end: an
        // empty stream's end ends the frame, and 0xFD is a write to R13.
        command = readByte();
        if (command == kNoByte) return -1;
        if (command == kEndOfMusic) command = writeRegister(command, writes);
        break;
      default:
        command = writeRegister(command, writes);
        break;
    }
  }
  // The command read last is the first of the next call.
  std::ungetc(command, __psg_file);
  return -1;
}

void psg_CloseFile(void) {
  silence();
  closeFile();
}
}
