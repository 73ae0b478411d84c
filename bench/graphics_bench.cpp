// The blitter's span loops and the upload, with the cycle clock's charges
// in the path, beside a plain memcpy of one screenful measured in the same
// run. Allegro runs without a system driver: only memory bitmaps are used,
// and the clock is set back so that it never reaches a frame boundary.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "graphics/graphics_private.h"
#include "runtime/runtime_private.h"

namespace {

constexpr int kScreenPixels = rt::kScreenWidth * rt::kScreenHeight;
constexpr int32_t kOne = 65536;

void startMemoryOnly() {
  static bool started = false;
  if (started) return;
  install_allegro(SYSTEM_NONE, &errno, atexit);
  __rt_running = -1;  // graphics are made only while the library runs
  for (BITMAP *&buffer : __rt_backbuf) {
    buffer = create_bitmap(rt::kScreenWidth, rt::kScreenHeight);
    clear_bitmap(buffer);
  }
  started = true;
}

rt_Graphic *upload(int w, int h) {
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 7 + i / 13) & 15);
  __rt_freememory = INT32_MAX;
  __rt_expendedcycles = -(w * h * 8 + 60);  // the upload's charge stays short of a frame boundary
  rt_Graphic *g = rt_UploadGraphic(1, pixels.data(), 1, w, h, 0);
  __rt_expendedcycles = 0;
  return g;
}

void BM_Memcpy76800(benchmark::State &state) {
  std::vector<uint8_t> from(kScreenPixels, 3), to(kScreenPixels);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kScreenPixels);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kScreenPixels);
}
BENCHMARK(BM_Memcpy76800);

// A whole screen from a 320 x 240 graphic at scale 1.0.
template <void (*Entry)(rt_Graphic *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)>
void BM_UnitScale(benchmark::State &state) {
  startMemoryOnly();
  rt_Graphic *g = upload(rt::kScreenWidth, rt::kScreenHeight);
  for (auto _ : state) {
    Entry(g, 0, 0, 0, kOne, kOne, 0, 0);
    __rt_expendedcycles = 0;  // never reach the frame boundary
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kScreenPixels);
  rt_FreeGraphic(g);
}
BENCHMARK_TEMPLATE(BM_UnitScale, rt_Blit)->Name("BM_BlitUnitScale");
BENCHMARK_TEMPLATE(BM_UnitScale, rt_MaskedBlit)->Name("BM_MaskedBlitUnitScale");

// The demonstration program's frame: 48 bands of a 16-pixel strip at 20.0
// across and 5.0 down.
template <void (*Entry)(rt_Graphic *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)>
void BM_DemoFrame(benchmark::State &state) {
  startMemoryOnly();
  rt_Graphic *g = upload(16, 1);
  for (auto _ : state) {
    for (int k = 47; k >= 0; --k) Entry(g, k & 15, 0, 5 * k * kOne, 20 * kOne, 5 * kOne, 0, 0);
    __rt_expendedcycles = 0;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kScreenPixels);
  rt_FreeGraphic(g);
}
BENCHMARK_TEMPLATE(BM_DemoFrame, rt_Blit)->Name("BM_BlitScale20DemoFrame");
BENCHMARK_TEMPLATE(BM_DemoFrame, rt_MaskedBlit)->Name("BM_MaskedBlitScale20DemoFrame");

// A whole screen from a 64 x 48 graphic at 5.0 both ways, sheared: runs of
// five equal source pixels, no two rows alike.
void BM_BlitScale5Sheared(benchmark::State &state) {
  startMemoryOnly();
  rt_Graphic *g = upload(64, 48);
  for (auto _ : state) {
    rt_Blit(g, 0, -20 * kOne, 0, 5 * kOne + 1000, 5 * kOne, kOne / 10, 0);
    __rt_expendedcycles = 0;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kScreenPixels);
  rt_FreeGraphic(g);
}
BENCHMARK(BM_BlitScale5Sheared);

// Scaled and mirrored, each filling the destination rows that it covers:
// a 160 x 120 graphic at 2.0 fills the screen, a 512 x 480 one at 0.5
// fills 256 x 240, a 320 x 240 one at -1.0 both ways fills the screen.
// Items are destination pixels.
template <void (*Entry)(rt_Graphic *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)>
void BM_Scaled(benchmark::State &state) {
  startMemoryOnly();
  const int32_t scale = static_cast<int32_t>(state.range(0));
  const int w = static_cast<int>(state.range(1)), h = static_cast<int>(state.range(2));
  rt_Graphic *g = upload(w, h);
  const int32_t covered =
      static_cast<int32_t>(std::min<int64_t>(int64_t{w} * std::abs(scale) / kOne, rt::kScreenWidth) *
                           std::min<int64_t>(int64_t{h} * std::abs(scale) / kOne, rt::kScreenHeight));
  // A mirrored graphic is anchored at its right and bottom edges.
  const int32_t x = scale < 0 ? rt::kScreenWidth * kOne : 0, y = scale < 0 ? rt::kScreenHeight * kOne : 0;
  for (auto _ : state) {
    Entry(g, 0, x, y, scale, scale, 0, 0);
    __rt_expendedcycles = 0;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * covered);
  rt_FreeGraphic(g);
}
BENCHMARK_TEMPLATE(BM_Scaled, rt_Blit)->Name("BM_BlitScale2")->Args({2 * kOne, 160, 120});
BENCHMARK_TEMPLATE(BM_Scaled, rt_Blit)->Name("BM_BlitScaleHalf")->Args({kOne / 2, 512, 480});
BENCHMARK_TEMPLATE(BM_Scaled, rt_Blit)->Name("BM_BlitMirrored")->Args({-kOne, 320, 240});
BENCHMARK_TEMPLATE(BM_Scaled, rt_MaskedBlit)->Name("BM_MaskedBlitScale2")->Args({2 * kOne, 160, 120});
BENCHMARK_TEMPLATE(BM_Scaled, rt_MaskedBlit)->Name("BM_MaskedBlitMirrored")->Args({-kOne, 320, 240});

// 1000 masked sprites of 16 x 16 at scale 1.0, at positions spread over the
// screen (some cut by its edges), as a game draws them. Items are blits.
void BM_MaskedSprites16(benchmark::State &state) {
  startMemoryOnly();
  rt_Graphic *g = upload(16, 16);
  constexpr int kSprites = 1000;
  std::vector<std::pair<int32_t, int32_t>> at;
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 8) % range);
  };
  for (int i = 0; i < kSprites; ++i) at.emplace_back((next(330) - 8) * kOne + next(kOne), (next(250) - 8) * kOne);
  for (auto _ : state) {
    for (const auto &p : at) {
      rt_MaskedBlit(g, 3, p.first, p.second, kOne, kOne, 0, 0);
      __rt_expendedcycles = 0;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSprites);
  rt_FreeGraphic(g);
}
BENCHMARK(BM_MaskedSprites16);

void BM_Upload512x512(benchmark::State &state) {
  startMemoryOnly();
  for (auto _ : state) {
    rt_Graphic *g = upload(512, 512);
    benchmark::DoNotOptimize(g);
    state.PauseTiming();
    rt_FreeGraphic(g);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 512 * 512 * rt::kColourVariants);
}
BENCHMARK(BM_Upload512x512)->Unit(benchmark::kMillisecond);

}  // namespace
