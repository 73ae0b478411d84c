/*
 * Pausing the music without a click: the volumes of the music's channels
 * fade to 0 over about 10 ms of the machine's time and the player plays no
 * frame until the resume, which fades them in again. Tone, noise and
 * envelope settings stay, so the music goes on from its place. Channels
 * the program has taken are left alone.
 *
 * Depends on the sound chip's public ports and the cycle clock.
 */
#include <algorithm>
#include <iterator>

#include "psg/psg_private.h"

extern "C" {
int32_t __psg_paused;
int32_t __psg_pausedvolumes[AY_CHANNELS];
}

namespace {

// The fade spreads its steps over half a frame, about 10 ms: one level of
// one channel at a time, the steps spread evenly, on the way down the
// channel furthest from where it goes first, so that the channels stay
// within a level of each other, and on the way up the same steps backwards. Each step is then a level's difference, at
// most 2636 of a full-volume edge's 16383 (which is how large the music's own steps often are), where setting the
// volumes at once would step by all three channels' levels together.
constexpr int kFadeCycles = RT_CYCLES_PER_FRAME / 2;
// A channel that follows the envelope has a level that the ports do not
// tell: the fade hands it to this fixed volume, 7371 of 16383, once the
// other channels are no louder, and back to the envelope before they grow
// louder again. The step of that is at most 9012 (from a level of 15), so
// that with another channel's edge at the same moment the sound steps by no
// more than a full-volume edge.
constexpr int kHandoverVolume = 11;

void writeVolume(int channel, int value) { ay_WriteRegister(AY_VOLUME_A + channel, value); }

bool followsEnvelope(int volume) { return (volume & AY_VOLUME_ENVELOPE) != 0; }

// The most steps of one fade: every channel from its loudest level.
constexpr int kMostSteps = AY_CHANNELS * AY_VOLUME_MAX;

// The channels, one a step, in the order in which a fade down from `from`
// to `to` steps them: the one furthest from where it goes first, which is
// the loudest of those that still step, so that no channel steps while
// another is louder.
int stepsDown(const int (&from)[AY_CHANNELS], const int (&to)[AY_CHANNELS], int (&order)[kMostSteps]) {
  int level[AY_CHANNELS];
  std::copy(std::begin(from), std::end(from), level);
  for (int n = 0;; ++n) {
    int c = 0;
    for (int k = 1; k < AY_CHANNELS; ++k)
      if (level[k] - to[k] > level[c] - to[c]) c = k;
    if (level[c] == to[c]) return n;
    --level[c];
    order[n] = c;
  }
}

// Steps the volumes `level` down to `to`, `wait` cycles after each step.
void fadeDown(int (&level)[AY_CHANNELS], const int (&to)[AY_CHANNELS], int wait) {
  int order[kMostSteps];
  const int n = stepsDown(level, to, order);
  for (int i = 0; i < n; ++i) {
    writeVolume(order[i], --level[order[i]]);
    rt_WaitCycles(wait);
  }
}

// Steps the volumes `level` up to `to` by the fade down from `to` played
// backwards. Each step up then stands beside the same levels of the other
// channels as its step down did, and so makes, with another channel's edge
// at the same moment, a step no larger. Furthest first would not: from 11
// to 15 and 14 it brings 15 first and then steps 13 to 14 beside it, which
// with the louder channel's edge adds up to more than a full-volume edge.
void fadeUp(int (&level)[AY_CHANNELS], const int (&to)[AY_CHANNELS], int wait) {
  int order[kMostSteps];
  for (int i = stepsDown(to, level, order) - 1; i >= 0; --i) {
    writeVolume(order[i], ++level[order[i]]);
    rt_WaitCycles(wait);
  }
}

// Hands the channels that follow the envelope to the fixed volume, or back.
void handOver(bool toFixed, int wait) {
  for (int c = 0; c < AY_CHANNELS; ++c) {
    if (!followsEnvelope(__psg_pausedvolumes[c])) continue;
    writeVolume(c, toFixed ? kHandoverVolume : __psg_pausedvolumes[c]);
    rt_WaitCycles(wait);
  }
}

// The fade out brings the fixed volumes down to the handover volume, hands
// the envelope's channels over and fades all to 0; the fade in does the
// same backwards. A taken channel counts as silent and is never written.
void fadeAll(bool out) {
  int full[AY_CHANNELS], handover[AY_CHANNELS], silent[AY_CHANNELS] = {}, level[AY_CHANNELS], steps = 0;
  for (int c = 0; c < AY_CHANNELS; ++c) {
    if (__psg_mask & PSG_CHANNEL(c)) __psg_pausedvolumes[c] = 0;
    const int enveloped = followsEnvelope(__psg_pausedvolumes[c]);
    full[c] = enveloped ? kHandoverVolume : __psg_pausedvolumes[c];
    handover[c] = full[c] < kHandoverVolume ? full[c] : kHandoverVolume;
    level[c] = out ? full[c] : 0;
    steps += full[c] + enveloped;
  }
  if (steps == 0) return;
  const int wait = kFadeCycles / steps;
  if (out) {
    fadeDown(level, handover, wait);
    handOver(true, wait);
    fadeDown(level, silent, wait);
  } else {
    fadeUp(level, handover, wait);
    handOver(false, wait);
    fadeUp(level, full, wait);
  }
}

}  // namespace

namespace psg {

void keepForResume(int channel, int volume) { __psg_pausedvolumes[channel] = volume; }

void endPause() { __psg_paused = 0; }

}  // namespace psg

extern "C" {

void psg_Pause(void) {
  if (__psg_paused) return;
  __psg_paused = -1;
  for (int c = 0; c < AY_CHANNELS; ++c) {
    __psg_pausedvolumes[c] = 0;
    if (__psg_mask & PSG_CHANNEL(c)) continue;
    ay_Write(AY_SELECT_PORT, AY_VOLUME_A + c);
    __psg_pausedvolumes[c] = ay_Read();
  }
  fadeAll(true);
}

void psg_Resume(void) {
  if (!__psg_paused) return;
  __psg_paused = 0;
  fadeAll(false);
}
}
