/*
 * PSG file player, private: the file format's constants and its command
 * decoder, which the player and the scan share, and the player's state,
 * for the tests. C++ only.
 */
#ifndef RTSIM_PSG_PRIVATE_H
#define RTSIM_PSG_PRIVATE_H

#include <cstdint>
#include <cstdio>

#include <rtsim/rtsim.h>

namespace psg {
constexpr unsigned char kSignature[4] = {'P', 'S', 'G', 0x1A};
constexpr long kFirstCommand = sizeof kSignature;
constexpr int kEndOfMusic = 0xFD;
constexpr int kWait = 0xFE;  // its operand: further frames without data
constexpr int kEndOfFrame = 0xFF;
// Real music writes at most the chip's 16 registers a frame. A frame of
// more register writes than this (a huge or hostile file) ends after them,
// and the next frame goes on from there, so that every call of the player
// returns after bounded work and the program stays responsive.
constexpr int kWritesPerFrame = 4096;

// One command of the stream.
struct Command {
  enum Kind { kWrite, kEndOfFrame, kWait, kEndOfMusic } kind;
  int code = 0;     // a write's command byte, whose low 4 bits select the register
  int operand = 0;  // a write's value; a wait's count of further frames
};

// Reads the next command through `next`, which gives the stream's next
// byte or EOF. The music ends at 0xFD, at the end of the file and at a
// command that the end of the file cuts short. The first command after a
// looping file's rewind is never the end of the music: 0xFD there is a
// write to R13, and the end of an empty stream ends the frame.
template <typename Next>
Command readCommand(Next next, bool firstAfterRewind) {
  const int code = next();
  if (code == EOF) return {firstAfterRewind ? Command::kEndOfFrame : Command::kEndOfMusic};
  if (code == kEndOfFrame) return {Command::kEndOfFrame};
  if (code == kEndOfMusic && !firstAfterRewind) return {Command::kEndOfMusic};
  const int operand = next();
  if (operand == EOF) return {Command::kEndOfMusic};
  return {code == kWait ? Command::kWait : Command::kWrite, code, operand};
}
// Opens a file for reading, as fopen "rb" does, but only a regular file,
// and without waiting: a FIFO's open would wait for a writer for ever, and
// a device's data may never end. Null (errno EINVAL for what is no regular
// file) when it cannot be opened.
std::FILE *openRegularFile(const char *filename);
}  // namespace psg

extern "C" {
extern FILE *__psg_file;         // the open file at the next command byte, or null
extern int32_t __psg_loop;       // non-zero: the end of the music rewinds to the first command
extern int32_t __psg_framewait;  // frames still to let pass without reading

// Sharing the chip (psg/channels.cpp): what the program has taken from the
// music (PSG_CHANNEL_* and PSG_NOISE bits), and what the music last wrote
// to each register since the file opened, kept whether or not the write
// reached the chip, so that a channel given back sounds the music again.
extern int32_t __psg_mask;
extern uint8_t __psg_musicregisters[AY_REGISTERS];
extern uint32_t __psg_musicwritten;  // bit r: the music wrote register r since the open

// The pause (psg/pause.cpp): -1 while paused, and the volume each of the
// music's channels fades back to when it resumes.
extern int32_t __psg_paused;
extern int32_t __psg_pausedvolumes[AY_CHANNELS];
}

namespace psg {
// One register write of the music: remembered, and sent to the chip as far
// as the mask lets it (a register of a taken channel not at all, the mixer
// with the taken channels' bits as the chip holds them). With no mask it is
// the two port writes alone.
void musicWrite(int code, int value);
// The music's silence: all its tone and noise outputs off.
void silence();
// At a file's open: nothing of the music is known yet.
void forgetMusic();
// The registers that belong to the channels (and noise) of a mask.
bool takenRegister(int reg, int32_t mask);
// The mixer bits of a mask's channels.
int mixerBits(int32_t mask);
// A channel given back while the music is paused comes back at the
// resume: its volume is kept for the fade in.
void keepForResume(int channel, int volume);
// Opening or closing a file ends a pause without a fade.
void endPause();
}  // namespace psg

#endif  // RTSIM_PSG_PRIVATE_H
