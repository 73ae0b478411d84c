/*
 * The browser's capture files: the page offers each as a download, named
 * as on the desktop after the program and the time. The screenshot is
 * the picture in its exact colours, made a PNG by the browser's own
 * encoder (a canvas's toBlob). The browser has no GIF encoder of its own
 * and the browser build no giflib: the page's recording goes through
 * gifenc (web/page/gifenc/), which writes every frame whole, so each
 * frame's changed area is not used here; the page holds the GIF until it
 * ends, and shows a note meanwhile.
 *
 * Depends on Emscripten's EM_JS and the page's script (web/page/rtsim.js).
 */
#include <emscripten/emscripten.h>

#include <cstring>

#include "runtime/capture.h"

namespace {

EM_JS(void, captureName, (const char *extension, char *name, int size),
      { stringToUTF8(Module.rtsim.captureName(UTF8ToString(extension)), name, size); });
EM_JS(void, offerPicture, (const uint8_t *rgba, int width, int height, const char *name),
      { Module.rtsim.offerPicture(rgba, width, height, UTF8ToString(name)); });
EM_JS(int, beginRecording, (const uint8_t *colours), { return Module.rtsim.beginRecording(colours); });
EM_JS(void, recordFrame, (const uint8_t *pixels, int width, int height, int centis),
      { Module.rtsim.recordFrame(pixels, width, height, centis); });
EM_JS(void, endRecording, (void), { Module.rtsim.endRecording(); });

uint8_t rgba[rt::kScreenHeight][rt::kScreenWidth][4];

}  // namespace

namespace rt {

// No file: the name alone, for the download. 0 stands for the file.
int CreateCaptureFile(const char *extension, char *path, size_t size) {
  captureName(extension, path, static_cast<int>(size));
  return 0;
}

bool WritePng(int, const char *path, const Shown &shown, const char **) {
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) {
      const uint8_t *colour = shown.colours[shown.pixels[y][x]];
      std::memcpy(rgba[y][x], colour, 3);
      rgba[y][x][3] = 0xFF;
    }
  offerPicture(&rgba[0][0][0], kScreenWidth, kScreenHeight, path);
  return true;
}

bool BeginGif(int, const uint8_t (*colours)[3], const char **why) {
  if (beginRecording(&colours[0][0])) return true;
  *why = "this page has no GIF encoder";
  return false;
}

bool AddGifFrame(const uint8_t (*pixels)[kScreenWidth], Area, int centis, const char **) {
  recordFrame(&pixels[0][0], kScreenWidth, kScreenHeight, centis);
  return true;
}

bool EndGif(const char **) {
  endRecording();
  return true;
}

}  // namespace rt
