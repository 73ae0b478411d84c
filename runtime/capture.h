/*
 * Captures, the door between the key handling and recording at the frame
 * boundary (runtime/capture.cpp) and the files they make: PNG screenshots
 * and GIF recordings on the desktop (runtime/capture_files.cpp), the
 * page's downloads in the browser (runtime/capture_page.cpp). C++ only.
 */
#ifndef RTSIM_CAPTURE_H
#define RTSIM_CAPTURE_H

#include <cstddef>
#include <cstdint>

#include "runtime/runtime.h"

namespace rt {

// A picture as the window shows it: 320 x 240 palette indices, row by row,
// and the palette's 256 colours as 8-bit red, green and blue.
struct Shown {
  const uint8_t (*pixels)[kScreenWidth];
  const uint8_t (*colours)[3];
};

// The GIF's unit of time: a frame of 1/50 s lasts 2 of them.
constexpr int kGifCentisPerFrame = 100 / RT_FRAMES_PER_SECOND;
// A recording stops by itself after 10 minutes of frames.
constexpr int kLongestRecordingFrames = 10 * 60 * RT_FRAMES_PER_SECOND;

// The picture as a PNG into the file `fd` made at `path`, which it closes;
// 0 with the reason in `why` when it could not be written, the file then
// removed.
bool WritePng(int fd, const char *path, const Shown &shown, const char **why);
// A capture's file in the capture folder, named after the program and
// the time, with `extension` ("png", "gif"): opened for writing, never
// over an existing file; its path in `path`. -1 with errno set when it
// cannot be made.
int CreateCaptureFile(const char *extension, char *path, size_t size);

// The one GIF being recorded, written as it goes. BeginGif writes the
// header to the open file `fd`, which it then owns; AddGifFrame writes
// the rectangle `area` of the picture, shown for `centis` hundredths of a
// second, over the frames before; EndGif ends the file and closes it.
// After a failed write the file keeps its whole frames, ended, and each
// of them returns 0 with the reason in `why`.
bool BeginGif(int fd, const uint8_t (*colours)[3], const char **why);
struct Area {
  int left, top, right, bottom;  // columns [left, right) of rows [top, bottom)
};
bool AddGifFrame(const uint8_t (*pixels)[kScreenWidth], Area area, int centis, const char **why);
bool EndGif(const char **why);

}  // namespace rt

#endif  // RTSIM_CAPTURE_H
