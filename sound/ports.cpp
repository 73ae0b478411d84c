/*
 * The sound chip's ports as the emulated program reaches them: register
 * select, data and the timing marker, and a register's write (select,
 * then data). Every access is aligned to a sound tick and charged one
 * tick before it happens; a data write is stored in the register file at
 * once and queued for the generators.
 *
 * Depends on the cycle clock (rt_WaitCycles, __rt_TotalCycles) and the
 * timed write queue.
 */
#include "runtime/session.h"
#include "sound/sound_private.h"

namespace {

// Moves to the next multiple of 6 cycles, then lasts one sound tick. Both
// charges run the clock, and with it the audio output, before the access.
void chargeAccess() {
  const uint32_t misalignment = __rt_TotalCycles % rt::kCyclesPerSoundTick;
  if (misalignment != 0) rt::charge(rt::kSoundAccesses, static_cast<int>(rt::kCyclesPerSoundTick - misalignment));
  rt::charge(rt::kSoundAccesses, static_cast<int>(rt::kCyclesPerSoundTick));
}

uint8_t maskForRegister(uint8_t reg, uint8_t value) {
  const uint32_t bit = 1u << reg;
  if (bit & ay::kFourBitRegisters) return value & 0x0F;
  if (bit & ay::kFiveBitRegisters) return value & 0x1F;
  return value;
}

}  // namespace

extern "C" {

void ay_Write(uint16_t port, int value) {
  chargeAccess();
  const uint8_t byte = static_cast<uint8_t>(value);
  if (port == ay::kDataPort) {
    const uint8_t reg = __ay_CReg;
    const uint8_t stored = maskForRegister(reg, byte);
    __ay_Registers[reg] = stored;
    __ay_WriteAudioEvent(reg, stored, __ay_TotalTime);
    rt::noteChipWrite(reg, stored, __ay_TotalTime);
  } else if (port == ay::kSelectPort) {
    __ay_CReg = byte & 0x0F;
  } else if (port == ay::kMarkerPort) {
    __ay_WriteAudioEvent(ay::kMarkerEvent, byte, __ay_TotalTime);
    rt::noteChipWrite(ay::kMarkerEvent, byte, __ay_TotalTime);
  }
}

// A call of the library's, where the player and the kit, and programs,
// find it by its C name, rather than an inline in the public header: the
// header stays plain C for any C compiler, and the two writes, with their
// charges and what they queue, are ay_Write's own.
void ay_WriteRegister(int reg, int value) {
  ay_Write(ay::kSelectPort, reg);
  ay_Write(ay::kDataPort, value);
}

// The chip answers with the selected register whatever port the program
// means, so the call takes no port.
uint8_t ay_Read(void) {
  chargeAccess();
  return __ay_Registers[__ay_CReg];
}
}
