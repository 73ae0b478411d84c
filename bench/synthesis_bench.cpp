// The synthesis filling 512-sample blocks, as the audio output asks for
// them: three tones, noise on channel B and a looping envelope on channel C,
// with an empty queue (the usual case between register writes); with the
// scope tap off, as for a program that reads no scope, and on. Then the
// band-limited synthesis of the same sound, as rtsim-play --wav pulls it.
#include <benchmark/benchmark.h>

#include <vector>

#include "sound/sound_private.h"

namespace {

// Three tones, noise on B and a looping envelope on C, set up and enacted.
void startSound() {
  __ay_InitTables();
  __ay_AudioNumerator = ay::kAudioNumerator;
  __ay_ResetChannels();
  __ay_ResetQueue();
  const uint8_t setup[][2] = {
      {0, 251},  {1, 0},  {2, 0x3D},  {3, 1}, {4, 0x90}, {5, 0}, {6, 7},  // three tones, noise period 7
      {7, 0x30},                                                          // tones on, noise on B only
      {8, 15},   {9, 12}, {10, 0x10},                                     // C follows the envelope
      {11, 40},  {12, 0}, {13, 14},                                       // looping triangle
  };
  for (const auto &w : setup) __ay_WriteAudioEvent(w[0], w[1], __ay_TotalTime);
  std::vector<uint16_t> block(512);
  __ay_AudioUpdateFunction(block.data(), 512);  // enacts the set-up
}

void BM_SynthesisBlocksOf512(benchmark::State &state) {
  __ay_ScopeTapOn = static_cast<int>(-state.range(0));
  startSound();
  std::vector<uint16_t> block(512);
  for (auto _ : state) {
    __ay_AudioUpdateFunction(block.data(), 512);
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 512);
}
// Argument 0: nobody reads the scopes; 1: the scope tap keeps every channel too.
BENCHMARK(BM_SynthesisBlocksOf512)->ArgName("scopes")->Arg(0)->Arg(1);

void BM_BandLimitedBlocksOf512(benchmark::State &state) {
  __ay_ScopeTapOn = 0;
  startSound();
  __ay_ResetBandLimited();
  std::vector<float> block(512);
  for (auto _ : state) {
    __ay_BandLimitedUpdate(block.data(), 512);
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_BandLimitedBlocksOf512);

}  // namespace
