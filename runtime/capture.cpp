/*
 * Screenshots and recordings: F6 saves the picture as the window shows it,
 * F8 starts and stops recording the pictures as they are presented, one a
 * frame. Both keys are the library's, looked at once a frame at the frame
 * boundary (beside Alt+Enter); nothing here is charged to the clock. A
 * recording keeps one frame back, so that each frame that changed nothing
 * adds its time to the frame before it instead of a frame of its own; each
 * frame sends only the rows that changed. It stops by itself after 10
 * minutes, at the end of the program, and at the first failed write.
 *
 * The picture as the window shows it is the back buffer presented last
 * (the one the program does not draw into), through the palette, each
 * 6-bit level widened to 8 bits as the screen widens it.
 *
 * Depends on the keyboard's capture keys, the back buffers, the palette
 * and the files of runtime/capture_files.cpp.
 */
#include <errno.h>
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "input/input.h"
#include "runtime/capture.h"
#include "runtime/runtime_private.h"

namespace {

constexpr size_t kPathBytes = 4096;

uint8_t colours[PAL_SIZE][3];
bool coloursMade;

const uint8_t (*screenColours())[3] {
  if (!coloursMade) {
    PALETTE palette;
    __rt_MakePalette(palette);
    for (int i = 0; i < PAL_SIZE; ++i) {
      colours[i][0] = rt::ShownLevel(palette[i].r);
      colours[i][1] = rt::ShownLevel(palette[i].g);
      colours[i][2] = rt::ShownLevel(palette[i].b);
    }
    coloursMade = true;
  }
  return colours;
}

BITMAP *shownBuffer() { return __rt_backbuf[__rt_bufptr ^ 1]; }

// The picture in one piece, as the PNG writer takes it.
uint8_t picture[rt::kScreenHeight][rt::kScreenWidth];

void copyShown() {
  BITMAP *shown = shownBuffer();
  for (int y = 0; y < rt::kScreenHeight; ++y) memcpy(picture[y], shown->line[y], rt::kScreenWidth);
}

void saveScreenshot() {
  char path[kPathBytes];
  const int fd = rt::CreateCaptureFile("png", path, sizeof path);
  if (fd < 0) {
    fprintf(stderr, "rtsim: cannot save a screenshot as %s: %s\n", path, strerror(errno));
    return;
  }
  copyShown();
  const char *why = nullptr;
  if (rt::WritePng(fd, path, rt::Shown{picture, screenColours()}, &why)) {
    fprintf(stderr, "rtsim: screenshot saved as %s\n", path);
  } else {
    fprintf(stderr, "rtsim: cannot save a screenshot as %s: %s\n", path, why);
  }
}

// ---- Recording -------------------------------------------------------------

bool recording;
char recordingPath[kPathBytes];
// The frame held back: its picture, the area that differs from the frame
// before it (all of it for the first) and the frames it has lasted.
uint8_t held[rt::kScreenHeight][rt::kScreenWidth];
rt::Area heldArea;
int heldFrames;
int recordedFrames;  // frame boundaries since the start, the held frame's included
bool endHandlerSet;

void stopRecording(const char *because);

void endAtExit() { __rt_EndCapture(); }

void startRecording() {
  const int fd = rt::CreateCaptureFile("gif", recordingPath, sizeof recordingPath);
  const char *why = nullptr;
  if (fd < 0) why = strerror(errno);
  if (fd < 0 || !rt::BeginGif(fd, screenColours(), &why)) {
    fprintf(stderr, "rtsim: cannot record as %s: %s\n", recordingPath, why);
    return;
  }
  // A program may end without rt_Exit: its recording is ended all the same.
  if (!endHandlerSet) endHandlerSet = atexit(endAtExit) == 0;
  BITMAP *shown = shownBuffer();
  for (int y = 0; y < rt::kScreenHeight; ++y) memcpy(held[y], shown->line[y], rt::kScreenWidth);
  heldArea = rt::Area{0, 0, rt::kScreenWidth, rt::kScreenHeight};
  heldFrames = recordedFrames = 1;
  recording = true;
  fprintf(stderr, "rtsim: recording as %s (F8 stops)\n", recordingPath);
}

void failedRecording(const char *why) {
  recording = false;
  fprintf(stderr, "rtsim: recording as %s stopped: %s; the GIF holds its frames up to there\n", recordingPath, why);
}

bool writeHeld() {
  const char *why = nullptr;
  if (rt::AddGifFrame(held, heldArea, heldFrames * rt::kGifCentisPerFrame, &why)) return true;
  failedRecording(why);
  return false;
}

void stopRecording(const char *because) {
  if (!writeHeld()) return;
  recording = false;
  const char *why = nullptr;
  if (!rt::EndGif(&why)) {
    fprintf(stderr, "rtsim: recording as %s stopped: %s; the GIF holds its frames up to there\n", recordingPath, why);
    return;
  }
  // Its length: the GIF's own, in whole hundredths.
  const int centis = recordedFrames * rt::kGifCentisPerFrame;
  fprintf(stderr, "rtsim: recording saved as %s (%d frames, %d.%02d s)%s\n", recordingPath, recordedFrames,
          centis / 100, centis % 100, because);
}

// The area in which the shown picture differs from the held frame: the
// rows compared whole first, then the columns of those rows; an empty
// area (top == bottom) when nothing changed.
rt::Area changedArea(BITMAP *shown) {
  rt::Area a{rt::kScreenWidth, 0, 0, rt::kScreenHeight};
  while (a.top < rt::kScreenHeight && memcmp(shown->line[a.top], held[a.top], rt::kScreenWidth) == 0) ++a.top;
  if (a.top == rt::kScreenHeight) return rt::Area{0, 0, 0, 0};
  while (memcmp(shown->line[a.bottom - 1], held[a.bottom - 1], rt::kScreenWidth) == 0) --a.bottom;
  for (int y = a.top; y < a.bottom; ++y) {
    const uint8_t *row = shown->line[y];
    int left = 0;
    while (left < a.left && row[left] == held[y][left]) ++left;
    a.left = left;
    int right = rt::kScreenWidth;
    while (right > a.right && row[right - 1] == held[y][right - 1]) --right;
    a.right = right;
  }
  return a;
}

// `frames` frame boundaries passed, all showing the picture presented last.
void recordFrames(int frames) {
  BITMAP *shown = shownBuffer();
  const rt::Area changed = changedArea(shown);
  if (changed.bottom > changed.top) {
    if (!writeHeld()) return;
    for (int y = changed.top; y < changed.bottom; ++y) memcpy(held[y], shown->line[y], rt::kScreenWidth);
    heldArea = changed;
    heldFrames = 0;
  }
  const int room = rt::kLongestRecordingFrames - recordedFrames;
  const int counted = frames < room ? frames : room;
  heldFrames += counted;
  recordedFrames += counted;
  if (recordedFrames >= rt::kLongestRecordingFrames) stopRecording(", its longest, 10 minutes");
}

}  // namespace

extern "C" {

void __rt_CaptureAtFrameBoundary(int frames) {
  // A key held down acts once, at the boundary where it is first seen down.
  static int keysHeld;
  const int keys = __rt_CaptureKeysDown();
  const int pressed = keys & ~keysHeld;
  keysHeld = keys;
  // Before the picture of this boundary is counted: a recording started
  // now begins with it, and one stopped ends with the frame before.
  if (pressed & rt::kScreenshotKey) saveScreenshot();
  if (pressed & rt::kRecordKey) {
    if (recording) {
      stopRecording("");
    } else {
      startRecording();
      return;
    }
  }
  if (recording) recordFrames(frames);
}

void __rt_EndCapture(void) {
  if (recording) stopRecording(" at the program's end");
}

int rtSim_SaveScreenshot(const char *path) {
  if (!__rt_running || __rt_offline || !path || !shownBuffer()) return 0;
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return 0;
  copyShown();
  const char *why = nullptr;
  return rt::WritePng(fd, path, rt::Shown{picture, screenColours()}, &why) ? -1 : 0;
}
}
