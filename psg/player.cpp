/*
 * PSG file player: plays a recording of the sound chip's register writes
 * one frame a call, through the chip's ports like the program's own writes.
 * Depends on the sound chip ports and the C library's file streams.
 *
 * The file: the signature "PSG" 0x1A, then from offset 4 one-byte commands.
 * 0x00-0xFC select a register (low 4 bits) and write the next byte to it;
 * 0xFD ends the music; 0xFE n ends the frame and lets n more frames pass;
 * 0xFF ends the frame. The end of the file ends the music too.
 */
#include <cstring>

#include "psg/psg_private.h"
#include "sound/sound_private.h"

extern "C" {
FILE *__psg_file = nullptr;
int32_t __psg_loop;
int32_t __psg_framewait;
}

namespace {

constexpr unsigned char kSignature[4] = {'P', 'S', 'G', 0x1A};
constexpr long kFirstCommand = sizeof kSignature;
constexpr int kEndOfMusic = 0xFD;
constexpr int kWait = 0xFE;
constexpr int kEndOfFrame = 0xFF;
constexpr int kMixerRegister = 7;
constexpr int kAllOutputsOff = 0xFF;
constexpr int kNoByte = -1;
// A looping stream that never ends a frame would rewind for ever within one
// call: the second rewind of a call ends its frame.
constexpr int kRewindsPerCall = 2;
// Every call returns after bounded work: a frame that holds more register
// writes than this ends after them, and the next call goes on with the
// command after the last one written. Real music holds at most 16 writes a
// frame and plays as before; a file of zeros after the signature, read as
// writes of 0 to register 0, would otherwise keep a program inside one call
// for minutes (about ten for 2 GB), deaf to its keys and its close button.
constexpr int kWritesPerCall = 4096;

// Turns every tone and noise output off; the volumes are left alone.
void silence() {
  ay_Write(ay::kSelectPort, kMixerRegister);
  ay_Write(ay::kDataPort, kAllOutputsOff);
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

}  // namespace

extern "C" {

int psg_OpenFile(const char *filename, int loop) {
  silence();
  closeFile();
  __psg_loop = loop;
  if (!filename || !(__psg_file = std::fopen(filename, "rb"))) return 0;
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
  int rewinds = 0;
  int writes = 0;
  int command = readByte();
  // The first command after a rewind is not tested for the end: 0xFD there
  // is a write to register 13, and an empty stream's end ends the frame.
  bool afterRewind = false;
  for (;;) {
    const bool ended = !afterRewind && (command == kNoByte || command == kEndOfMusic);
    afterRewind = false;
    if (!ended) {
      if (command == kNoByte || command == kEndOfFrame) return -1;
      // A command cut short by the end of the file (or a failed read) ends
      // the music without being carried out.
      const int operand = readByte();
      if (operand != kNoByte) {
        if (command == kWait) {
          __psg_framewait = operand;
          return -1;
        }
        ay_Write(ay::kSelectPort, command);
        ay_Write(ay::kDataPort, operand);
        if (++writes == kWritesPerCall) return -1;
        command = readByte();
        continue;
      }
    }
    if (!__psg_loop) {
      silence();
      closeFile();
      return 0;
    }
    std::fseek(__psg_file, kFirstCommand, SEEK_SET);
    if (++rewinds == kRewindsPerCall) return -1;
    command = readByte();
    afterRewind = true;
  }
}

void psg_CloseFile(void) {
  silence();
  closeFile();
}
}
