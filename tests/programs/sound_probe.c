/*
 * A program on the library, written in C, that the audio end-to-end test
 * drives: after start-up it writes the sound chip through its ports
 * (channel A, tone period 251, volume 15, tone on and noise off), plays
 * 3 s of paced frames, reports whether the sound output was enabled and
 * whether the stream's buffer length stayed 512 the whole time, and ends.
 */
#include <stdint.h>
#include <stdio.h>

#include "rtsim.h"

extern int32_t __ay_AudioEnabled;
extern uint32_t __ay_CurrentBufferSize;

static void write_register(int reg, int value) {
  ay_Write(0xFFFD, reg);
  ay_Write(0xBFFD, value);
}

int main(void) {
  int result = rt_Init();
  printf("init %d\n", result);
  if (!result) {
    rt_Exit();
    return 1;
  }
  printf("audio %d\n", (int)__ay_AudioEnabled);
  fflush(stdout);
  int stayed = __ay_CurrentBufferSize == 512;
  write_register(0, 251);
  write_register(1, 0);
  write_register(8, 15);
  write_register(7, 0x3E);
  for (int frame = 0; frame < 150; ++frame) {
    rt_Flip();
    if (__ay_CurrentBufferSize != 512) stayed = 0;
  }
  printf("buffer size stayed 512: %s (%u)\n", stayed ? "yes" : "no", (unsigned)__ay_CurrentBufferSize);
  rt_Exit();
  return 0;
}
END_OF_MAIN()
