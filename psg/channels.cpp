/*
 * Sharing the chip with the music: the program takes channels (and the
 * noise period) from the player, plays its own sound on them while the
 * music goes on in the others, and gives them back. The player writes
 * nothing to a taken channel's registers (its tone period and volume) and
 * keeps its mixer bits as the chip holds them, reading the mixer back
 * before each of its own mixer writes. It remembers what the music wrote
 * all the same, so that a channel given back sounds as the music has it
 * by then.
 *
 * Depends on the sound chip's public ports.
 */
#include <initializer_list>

#include "psg/psg_private.h"

extern "C" {
int32_t __psg_mask;
uint8_t __psg_musicregisters[AY_REGISTERS];
uint32_t __psg_musicwritten;
}

namespace {

// After a silence the music's mixer has every output off.
constexpr int kAllOff = 0xFF;

bool musicWrote(int reg) { return (__psg_musicwritten >> reg) & 1; }

// Writes the mixer with `bits` taken from `value` and the rest as the chip
// holds it, read back between the select and the data write.
void writeMixerWith(int bits, int value) {
  ay_Write(AY_SELECT_PORT, AY_MIXER);
  const int chip = ay_Read();
  ay_Write(AY_DATA_PORT, (chip & ~bits) | (value & bits));
}

}  // namespace

namespace psg {

int mixerBits(int32_t mask) {
  int bits = 0;
  for (int c = 0; c < AY_CHANNELS; ++c)
    if (mask & PSG_CHANNEL(c)) bits |= AY_MIXER_TONE_OFF(c) | AY_MIXER_NOISE_OFF(c);
  return bits;
}

bool takenRegister(int reg, int32_t mask) {
  if (reg == AY_NOISE_PERIOD) return (mask & PSG_NOISE) != 0;
  for (int c = 0; c < AY_CHANNELS; ++c) {
    if (!(mask & PSG_CHANNEL(c))) continue;
    if (reg == AY_TONE_A_LOW + 2 * c || reg == AY_TONE_A_HIGH + 2 * c || reg == AY_VOLUME_A + c) return true;
  }
  return false;
}

void musicWrite(int code, int value) {
  const int reg = code & 0x0F;
  __psg_musicregisters[reg] = static_cast<uint8_t>(value);
  __psg_musicwritten |= 1u << reg;
  if (takenRegister(reg, __psg_mask)) return;
  // The taken channels' bits stay as the program set them.
  const int taken = mixerBits(__psg_mask);
  if (reg == AY_MIXER && taken) {
    writeMixerWith(~taken & 0xFF, value);
    return;
  }
  ay_WriteRegister(code, value);
}

void silence() { musicWrite(AY_MIXER, kAllOff); }

void forgetMusic() { __psg_musicwritten = 0; }

}  // namespace psg

extern "C" {

int psg_TakeChannels(int mask) {
  __psg_mask |= mask & PSG_ALL;
  return __psg_mask;
}

// Tone first, then the mixer, then the volume: a channel given back at a
// volume comes in with its own tone.
int psg_GiveChannels(int mask) {
  const int32_t given = mask & __psg_mask;
  __psg_mask &= ~given;
  for (int c = 0; c < AY_CHANNELS; ++c) {
    if (!(given & PSG_CHANNEL(c))) continue;
    for (int reg : {AY_TONE_A_LOW + 2 * c, AY_TONE_A_HIGH + 2 * c})
      if (musicWrote(reg)) ay_WriteRegister(reg, __psg_musicregisters[reg]);
  }
  if ((given & PSG_NOISE) && musicWrote(AY_NOISE_PERIOD))
    ay_WriteRegister(AY_NOISE_PERIOD, __psg_musicregisters[AY_NOISE_PERIOD]);
  if (const int bits = psg::mixerBits(given)) {
    const int music = musicWrote(AY_MIXER) ? __psg_musicregisters[AY_MIXER] : kAllOff;
    writeMixerWith(bits, music);
  }
  // While paused the channel is the music's and silent: it comes in with
  // the others at the resume.
  for (int c = 0; c < AY_CHANNELS; ++c) {
    const int reg = AY_VOLUME_A + c;
    if (!(given & PSG_CHANNEL(c))) continue;
    const int volume = musicWrote(reg) ? __psg_musicregisters[reg] : 0;
    if (__psg_paused) {
      ay_WriteRegister(reg, 0);
      psg::keepForResume(c, volume);
    } else if (musicWrote(reg)) {
      ay_WriteRegister(reg, volume);
    }
  }
  return __psg_mask;
}
}
