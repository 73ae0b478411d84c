/*
 * sound: PSG music, looped, with a sound effect on Space played over it.
 * The window shows the three channels' volumes as bars (magenta while the
 * envelope drives a channel) and lights FX while the effect sounds. Esc or
 * the window's close button ends it.
 *
 * usage: sound [FILE.psg]     (without a file: tune.psg beside the program)
 *
 * Music and effect share the one chip. The music sends its writes for the
 * frame in psg_Update, and a file may rewrite every register every frame,
 * so an effect written once would be gone a frame later. So the effect is
 * written after each psg_Update, for as long as it sounds, on channel C
 * only; the music's own values for the effect's registers are kept, and
 * written back when the effect ends. (A tune that leaves a channel free,
 * like tune.psg, makes that simpler still: give the effects that channel.)
 */
#include <stdio.h>
#include <string.h>

#include <rtsim/rtsim.h>
#include <rtsim/rtsim_main.h>

#include "font.h"

enum { EFFECT_CHANNEL = 2 }; /* C */

/* The effect, frame by frame: a short rising blip that fades. */
enum { EFFECT_FRAMES = 20, EFFECT_JUMP_FRAME = 4 };
static const int kEffectLow = AY_TONE_PERIOD(1568), kEffectHigh = AY_TONE_PERIOD(2093); /* G6, C7 */

/* The registers the effect writes, and what the music last wrote to each. */
enum { TONE_LOW, TONE_HIGH, MIXER, VOLUME, EFFECT_REGISTERS };
static const int kEffectRegisters[EFFECT_REGISTERS] = {AY_TONE_C_LOW, AY_TONE_C_HIGH, AY_MIXER, AY_VOLUME_C};
static int music_value[EFFECT_REGISTERS];
static int effect_value[EFFECT_REGISTERS]; /* what the effect wrote last, -1 for nothing */

static void write_register(int reg, int value) {
  ay_Write(AY_SELECT_PORT, reg);
  ay_Write(AY_DATA_PORT, value);
}

static int read_register(int reg) {
  ay_Write(AY_SELECT_PORT, reg);
  return ay_Read();
}

/* After psg_Update: a register that no longer holds the effect's value was
 * written by the music in this frame. (A music write of the very value the
 * effect holds goes unseen; the end of the effect then gives back the
 * music's value before it, until the music writes that register again.) */
static void note_music_writes(void) {
  for (int i = 0; i < EFFECT_REGISTERS; i++) {
    const int v = read_register(kEffectRegisters[i]);
    if (v != effect_value[i]) music_value[i] = v;
  }
}

static void play_effect_frame(int frame) {
  const int period = frame < EFFECT_JUMP_FRAME ? kEffectLow : kEffectHigh;
  const int volume = AY_VOLUME_MAX - frame * AY_VOLUME_MAX / EFFECT_FRAMES;
  /* The music's mixer for A and B; tone on and noise off for C. */
  const int mixer = (music_value[MIXER] & ~AY_MIXER_TONE_OFF(EFFECT_CHANNEL)) | AY_MIXER_NOISE_OFF(EFFECT_CHANNEL);
  int values[EFFECT_REGISTERS];
  values[TONE_LOW] = period & 0xFF;
  values[TONE_HIGH] = period >> 8;
  values[MIXER] = mixer;
  values[VOLUME] = volume;
  for (int i = 0; i < EFFECT_REGISTERS; i++) {
    write_register(kEffectRegisters[i], values[i]);
    effect_value[i] = values[i];
  }
}

static void end_effect(void) {
  for (int i = 0; i < EFFECT_REGISTERS; i++) {
    write_register(kEffectRegisters[i], music_value[i]);
    effect_value[i] = -1;
  }
}

/* The picture: 1 x 1 graphics in colour mode RT_MODE_LUMINANCE (the pixel
 * is the brightness, the variant the tint), stretched to blocks. */
enum { BLACK = 0, UNLIT = 3, LIT = 15, NEUTRAL = RT_COLOUR(0, RT_CHROMA_NEUTRAL, RT_CHROMA_NEUTRAL) };
enum {
  BAR_TINT = RT_COLOUR(0, 0, 0),      /* green */
  ENVELOPE_TINT = RT_COLOUR(0, 3, 3), /* magenta */
  EFFECT_TINT = RT_COLOUR(0, 0, 3)    /* yellow, at full brightness */
};
static rt_Graphic *black, *unlit, *lit;

static void block(rt_Graphic *g, int tint, int x, int y, int w, int h) {
  rt_Blit(g, tint, RT_FIX(x), RT_FIX(y), RT_FIX(w), RT_FIX(h), 0, 0);
}

/* The volume bars: 16 segments a channel, from ay_Read of the volume
 * registers, which show the music and the effect alike. Unlit segments are
 * a dark grey: a tint at a low brightness can still look lit. */
enum { BAR_X = 40, BAR_Y = 60, SEGMENT_WIDTH = 15, SEGMENT_PITCH = 16, SEGMENT_HEIGHT = 20, CHANNEL_PITCH = 40 };

static void draw(int effect_on) {
  block(black, NEUTRAL, 0, 0, RT_SCREEN_WIDTH, RT_SCREEN_HEIGHT);
  font_draw("MUSIC AND AN EFFECT", 40, 16, 2, LIT);
  for (int c = 0; c < 3; c++) {
    const int volume = read_register(AY_VOLUME_A + c);
    const int envelope = volume & AY_VOLUME_ENVELOPE;
    const int top = BAR_Y + c * CHANNEL_PITCH;
    const int tint = envelope ? ENVELOPE_TINT : (c == EFFECT_CHANNEL && effect_on) ? EFFECT_TINT : BAR_TINT;
    const char name[2] = {(char)('A' + c), 0};
    font_draw(name, 16, top + 3, 2, LIT);
    for (int s = 0; s < 16; s++) {
      const int on = envelope || s < (volume & AY_VOLUME_MAX);
      block(on ? lit : unlit, on ? tint : NEUTRAL, BAR_X + s * SEGMENT_PITCH, top, SEGMENT_WIDTH, SEGMENT_HEIGHT);
    }
  }
  font_draw("FX", 40, 190, 2, effect_on ? LIT : 4);
  font_draw("SPACE: EFFECT  ESC: QUIT", 40, 216, 1, 10);
}

static rt_Graphic *upload_block(uint8_t brightness) {
  return rt_UploadGraphic(RT_MODE_LUMINANCE, &brightness, RT_FORMAT_BYTE, 1, 1, 0);
}

/* tune.psg in the program's own folder, as argv[0] names it. */
static void default_music(const char *argv0, char *path, size_t size) {
  const char *slash = strrchr(argv0, '/');
  const int dir = slash ? (int)(slash - argv0 + 1) : 0;
  snprintf(path, size, "%.*stune.psg", dir, argv0);
}

int main(int argc, char **argv) {
  if (argc > 2) {
    fputs("usage: sound [FILE.psg]\n", stderr);
    return 1;
  }
  char music[4096];
  if (argc == 2) {
    snprintf(music, sizeof music, "%s", argv[1]);
  } else {
    default_music(argv[0], music, sizeof music);
  }
  /* Opened before rt_Init (the player works then too, unheard), so that a
   * file that will not play is reported before any window opens. */
  if (!psg_OpenFile(music, 1)) {
    fprintf(stderr, "sound: %s: cannot be opened, or not a PSG file\n", music);
    return 1;
  }
  if (!rt_Init()) {
    fprintf(stderr, "sound: %s\n", rtSim_InitFailure());
    psg_CloseFile();
    rt_Exit();
    return 1;
  }
  int status = 0;
  black = upload_block(BLACK);
  unlit = upload_block(UNLIT);
  lit = upload_block(LIT);
  if (!black || !unlit || !lit || !font_upload()) {
    fputs("sound: out of graphics memory\n", stderr);
    status = 1;
  } else {
    rtSim_SetWindowTitle("rtsim sound");
    int effect_frame = -1, space_held = 0;
    for (int i = 0; i < EFFECT_REGISTERS; i++) effect_value[i] = -1;
    while (!rtSim_QuitWanted() && !RT_KEY_DOWN(RT_KEY_ESC)) {
      const int space = RT_KEY_DOWN(RT_KEY_SPACE);
      if (space && !space_held) effect_frame = 0; /* a press starts it, or starts it again */
      space_held = space;

      psg_Update();
      note_music_writes();
      if (effect_frame == EFFECT_FRAMES) {
        end_effect();
        effect_frame = -1;
      } else if (effect_frame >= 0) {
        play_effect_frame(effect_frame++);
      }
      draw(effect_frame >= 0);
      rt_Flip();
    }
  }
  psg_CloseFile();
  font_free();
  rt_FreeGraphic(lit);
  rt_FreeGraphic(unlit);
  rt_FreeGraphic(black);
  rt_Exit();
  return status;
}
END_OF_MAIN()
