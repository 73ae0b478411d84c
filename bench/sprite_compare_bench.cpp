// The 16 x 16 masked sprite of graphics_bench's BM_MaskedSprites16, drawn
// the same 1000 times at the same positions by the libraries a program
// could use instead: Allegro 4's draw_sprite into an 8-bit memory bitmap,
// and SDL2's colour-keyed blit between 8-bit surfaces, plain and with its
// RLE acceleration. SDL2 is used here alone, in the benchmarks.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include <allegro.h>

namespace {

constexpr int kSide = 16, kSprites = 1000, kKey = 0;

// The pixels and positions of BM_MaskedSprites16: value 0 is the key.
uint8_t pixel(int i) { return static_cast<uint8_t>((i * 7 + i / 13) & 15); }

std::vector<std::pair<int, int>> positions() {
  std::vector<std::pair<int, int>> at;
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % range);
  };
  for (int i = 0; i < kSprites; ++i) {
    const int x = next(330) - 8;
    next(65536);  // the sub-pixel part, which these libraries do not take
    at.emplace_back(x, next(250) - 8);
  }
  return at;
}

void BM_AllegroDrawSprite(benchmark::State &state) {
  static bool started = install_allegro(SYSTEM_NONE, &errno, atexit) == 0;
  if (!started) state.SkipWithError("Allegro did not start");
  set_color_depth(8);
  BITMAP *screen8 = create_bitmap(320, 240), *sprite = create_bitmap(kSide, kSide);
  clear_bitmap(screen8);
  // draw_sprite leaves the mask colour (0 in 8 bits) transparent.
  for (int i = 0; i < kSide * kSide; ++i) sprite->line[i / kSide][i % kSide] = pixel(i);
  const auto at = positions();
  for (auto _ : state) {
    for (const auto &p : at) draw_sprite(screen8, sprite, p.first, p.second);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSprites);
  destroy_bitmap(sprite);
  destroy_bitmap(screen8);
}
BENCHMARK(BM_AllegroDrawSprite);

void BM_SdlColourKey(benchmark::State &state) {
  SDL_Surface *target = SDL_CreateRGBSurfaceWithFormat(0, 320, 240, 8, SDL_PIXELFORMAT_INDEX8);
  SDL_Surface *sprite = SDL_CreateRGBSurfaceWithFormat(0, kSide, kSide, 8, SDL_PIXELFORMAT_INDEX8);
  for (int i = 0; i < kSide * kSide; ++i)
    static_cast<uint8_t *>(sprite->pixels)[i / kSide * sprite->pitch + i % kSide] = pixel(i);
  // One palette for both, so that the blit copies indices unmapped.
  SDL_SetSurfacePalette(sprite, target->format->palette);
  SDL_SetColorKey(sprite, SDL_TRUE, kKey);
  SDL_SetSurfaceRLE(sprite, static_cast<int>(state.range(0)));
  const auto at = positions();
  for (auto _ : state) {
    for (const auto &p : at) {
      SDL_Rect to{p.first, p.second, kSide, kSide};
      SDL_BlitSurface(sprite, nullptr, target, &to);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSprites);
  SDL_FreeSurface(sprite);
  SDL_FreeSurface(target);
}
BENCHMARK(BM_SdlColourKey)->ArgName("rle")->Arg(0)->Arg(1);

}  // namespace
