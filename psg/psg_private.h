/*
 * PSG file player, private: the file format's constants, which the player
 * and the scan share, and the player's state, for the tests. C++ only.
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

// Opens a file for reading, as fopen "rb" does, but only a regular file,
// and without waiting: a FIFO's open would wait for a writer for ever, and
// a device's data may never end. Null (errno EINVAL for what is no regular
// file) when it cannot be opened.
std::FILE *openRegularFile(const char *filename);
}  // namespace psg

extern "C" {
extern FILE *__psg_file;        // the open file at the next command byte, or null
extern int32_t __psg_loop;      // non-zero: the end of the music rewinds to the first command
extern int32_t __psg_framewait; // frames still to let pass without reading
}

#endif  // RTSIM_PSG_PRIVATE_H
