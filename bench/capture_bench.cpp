// A recording's frame as the GIF writer encodes it, into /dev/null: the
// dearest case, a picture that changes whole every frame (bands of runs
// as programs draw them, every colour moved on one a frame, 16 pictures
// round), and a 40 x 40 corner of one for a game's moving sprites. The
// figure beside a frame's 20 ms says what a recording costs a program
// whose picture changes so.
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "runtime/capture.h"

namespace {

constexpr int W = rt::kScreenWidth, H = rt::kScreenHeight;
constexpr int kPictures = 16;

struct Picture {
  uint8_t rows[H][W];
};

const std::vector<Picture> &pictures() {
  static const std::vector<Picture> made = [] {
    std::vector<Picture> p(kPictures);
    for (int n = 0; n < kPictures; ++n)
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) p[n].rows[y][x] = static_cast<uint8_t>(((y / 5) * 16 + x / 20 + n) ^ 0x0A);
    return p;
  }();
  return made;
}

void encodeFrames(benchmark::State &state, rt::Area area) {
  uint8_t colours[256][3];
  for (int i = 0; i < 256; ++i) colours[i][0] = colours[i][1] = colours[i][2] = static_cast<uint8_t>(i);
  const char *why = nullptr;
  if (!rt::BeginGif(open("/dev/null", O_WRONLY | O_CLOEXEC), colours, &why)) {
    state.SkipWithError(why);
    return;
  }
  std::vector<Picture> frames = pictures();
  int n = 0;
  for (auto _ : state) {
    if (!rt::AddGifFrame(frames[n].rows, area, rt::kGifCentisPerFrame, &why)) {
      state.SkipWithError(why);
      return;
    }
    n = (n + 1) % kPictures;
  }
  state.SetItemsProcessed(state.iterations() * (area.right - area.left) * (area.bottom - area.top));
  rt::EndGif(&why);
}

void BM_GifFrameWhole(benchmark::State &state) { encodeFrames(state, rt::Area{0, 0, W, H}); }
BENCHMARK(BM_GifFrameWhole)->Unit(benchmark::kMicrosecond);

void BM_GifFrame40x40(benchmark::State &state) { encodeFrames(state, rt::Area{100, 100, 140, 140}); }
BENCHMARK(BM_GifFrame40x40)->Unit(benchmark::kMicrosecond);

}  // namespace
