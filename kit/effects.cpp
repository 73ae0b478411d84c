/*
 * Sound effects over music: an effect's steps, one a frame, written to a
 * channel taken from the PSG player, which goes on with the music in the
 * others and sets the channel back as the music has it when the effect
 * ends. With noise, the noise period is taken too (the chip has one).
 *
 * Depends on rtsim's chip ports and the PSG player's channel mask.
 */
#include <cstddef>

#include <rtsim/rtsim_kit.h>

namespace {

int channel = 2;  // C
const rtk_Effect *playing;
int next;   // the step the next update plays
int taken;  // what the kit took from the music (the program's own takes are not the kit's to give)

// The channel's tone and noise switches, the other channels' bits as the
// chip holds them.
void writeMixer(bool tone, bool noise) {
  const int bits = AY_MIXER_TONE_OFF(channel) | AY_MIXER_NOISE_OFF(channel);
  const int off = (tone ? 0 : AY_MIXER_TONE_OFF(channel)) | (noise ? 0 : AY_MIXER_NOISE_OFF(channel));
  ay_Write(AY_SELECT_PORT, AY_MIXER);
  ay_Write(AY_DATA_PORT, (ay_Read() & ~bits) | off);
}

void play(const rtk_Step &step) {
  if (step.tone) {
    ay_WriteRegister(AY_TONE_A_LOW + 2 * channel, step.tone & 0xFF);
    ay_WriteRegister(AY_TONE_A_HIGH + 2 * channel, step.tone >> 8);
  }
  if (step.noise) ay_WriteRegister(AY_NOISE_PERIOD, step.noise);
  writeMixer(step.tone != 0, step.noise != 0);
  ay_WriteRegister(AY_VOLUME_A + channel, step.volume & AY_VOLUME_MAX);
}

// Takes what `want` names from the music and gives back what the kit took
// and `want` no longer names.
void takeOnly(int want) {
  const int programs = psg_TakeChannels(0) & ~taken;
  const int more = want & ~taken & ~programs;
  psg_TakeChannels(more);
  taken |= more;
  if (const int spare = taken & ~want) {
    psg_GiveChannels(spare);
    taken &= ~spare;
  }
}

bool usesNoise(const rtk_Effect &effect) {
  for (int i = 0; i < effect.count; ++i)
    if (effect.steps[i].noise) return true;
  return false;
}

// The tone period of a note, as a constant.
constexpr uint16_t period(double hz) { return static_cast<uint16_t>(AY_TONE_PERIOD(hz)); }

constexpr rtk_Step kBlip[] = {
    {period(1760), 0, 15}, {period(1760), 0, 13}, {period(2093), 0, 10}, {period(2093), 0, 6}};

// A rise from E4 to B5 (a twelfth), fading a little.
constexpr rtk_Step kJump[] = {
    {period(330), 0, 14}, {period(366), 0, 14}, {period(405), 0, 13}, {period(449), 0, 13},
    {period(497), 0, 12}, {period(551), 0, 12}, {period(610), 0, 11}, {period(676), 0, 11},
    {period(749), 0, 10}, {period(830), 0, 9},  {period(919), 0, 8},  {period(988), 0, 6},
};

// Noise that falls in pitch and dies away.
constexpr rtk_Step kExplosion[] = {
    {0, 6, 15},  {0, 7, 15},  {0, 8, 15},  {0, 9, 14},  {0, 10, 14}, {0, 11, 13}, {0, 12, 13}, {0, 13, 12},
    {0, 14, 12}, {0, 15, 11}, {0, 16, 11}, {0, 17, 10}, {0, 18, 10}, {0, 19, 9},  {0, 20, 9},  {0, 21, 8},
    {0, 22, 8},  {0, 23, 7},  {0, 24, 7},  {0, 25, 6},  {0, 26, 6},  {0, 27, 5},  {0, 28, 5},  {0, 29, 4},
    {0, 30, 4},  {0, 31, 3},  {0, 31, 3},  {0, 31, 2},  {0, 31, 2},  {0, 31, 1},
};

template <std::size_t N>
constexpr rtk_Effect effect(const rtk_Step (&steps)[N]) {
  return {steps, static_cast<int>(N)};
}

}  // namespace

extern "C" {

const rtk_Effect rtk_Blip = effect(kBlip);
const rtk_Effect rtk_Jump = effect(kJump);
const rtk_Effect rtk_Explosion = effect(kExplosion);

void rtk_PlayEffect(const rtk_Effect *effect) {
  if (!effect || !effect->steps || effect->count <= 0) {
    rtk_StopEffect();
    return;
  }
  takeOnly(PSG_CHANNEL(channel) | (usesNoise(*effect) ? PSG_NOISE : 0));
  playing = effect;
  next = 0;
}

void rtk_StopEffect(void) {
  if (!playing) return;
  playing = nullptr;
  ay_WriteRegister(AY_VOLUME_A + channel, 0);
  writeMixer(false, false);
  takeOnly(0);
}

// After rt_Exit nothing plays, whatever was playing there.
int rtk_EffectPlaying(void) { return playing && rtSim_Running() ? -1 : 0; }

void rtk_SetEffectChannel(int c) {
  if (c < 0 || c >= AY_CHANNELS) return;
  rtk_StopEffect();
  channel = c;
}

int rtk_UpdateSound(void) {
  const int music = psg_Update();
  if (playing) {
    if (next < playing->count) {
      play(playing->steps[next++]);
    } else {
      rtk_StopEffect();
    }
  }
  return music;
}
}
