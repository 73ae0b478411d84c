/*
 * A program on the library, written in C, that the audio end-to-end test
 * drives: after start-up it writes the sound chip through its ports, plays
 * 3 s of paced frames, reports whether the sound output was enabled and
 * the stream's first buffer length and whether it stayed so the whole
 * time, and ends.
 * Its argument chooses what channel A sounds, alone:
 *   tone (the default)  tone period 251 at volume 15, noise off;
 *   envelope            the envelope, shape 10 (a triangle), period 21,
 *                       tone and noise off.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <rtsim/rtsim.h>
#include <rtsim/rtsim_main.h>

extern int32_t __ay_AudioEnabled;
extern uint32_t __ay_CurrentBufferSize;

struct sound {
  const char *name;
  int count;
  unsigned char writes[5][2]; /* register, value */
};

static const struct sound sounds[] = {
    {"tone",
     4,
     {{AY_TONE_A_LOW, 251},
      {AY_TONE_A_HIGH, 0},
      {AY_VOLUME_A, 15},
      {AY_MIXER, AY_MIXER_ALL_OFF & ~AY_MIXER_TONE_OFF(0)}}},
    {"envelope",
     5,
     {{AY_ENVELOPE_LOW, 21},
      {AY_ENVELOPE_HIGH, 0},
      {AY_ENVELOPE_SHAPE, 10},
      {AY_VOLUME_A, AY_VOLUME_ENVELOPE},
      {AY_MIXER, AY_MIXER_ALL_OFF}}},
};

static void write_register(int reg, int value) {
  ay_Write(AY_SELECT_PORT, reg);
  ay_Write(AY_DATA_PORT, value);
}

int main(int argc, char **argv) {
  const struct sound *sound = NULL;
  for (size_t k = 0; k < sizeof sounds / sizeof sounds[0]; ++k)
    if (argc < 2 || strcmp(argv[1], sounds[k].name) == 0) {
      sound = &sounds[k];
      break;
    }
  if (!sound) {
    fprintf(stderr, "usage: sound_probe [tone|envelope]\n");
    return 2;
  }
  int result = rt_Init();
  printf("init %d\n", result);
  if (!result) {
    rt_Exit();
    return 1;
  }
  printf("audio %d\n", (int)__ay_AudioEnabled);
  fflush(stdout);
  const uint32_t first = __ay_CurrentBufferSize;
  int stayed = 1;
  for (int k = 0; k < sound->count; ++k) write_register(sound->writes[k][0], sound->writes[k][1]);
  for (int frame = 0; frame < 150; ++frame) {
    rt_Flip();
    if (__ay_CurrentBufferSize != first) stayed = 0;
  }
  printf("buffer size stayed %u: %s (%u)\n", (unsigned)first, stayed ? "yes" : "no", (unsigned)__ay_CurrentBufferSize);
  rt_Exit();
  return 0;
}
END_OF_MAIN()
