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
 * so the effect takes channel C from the player (psg_TakeChannels): while
 * it sounds the music writes nothing of C's and keeps C's mixer bits as
 * the effect sets them, and goes on in A and B. When the effect ends,
 * psg_GiveChannels sets C back as the music has it by then. (The kit's
 * rtk_PlayEffect does all of this for a list of steps.)
 */
#include <stdio.h>
#include <string.h>

#include <rtsim/rtsim_kit.h>
#include <rtsim/rtsim_main.h>

enum { EFFECT_CHANNEL = 2 }; /* C */

/* The effect, frame by frame: a short rising blip that fades. */
enum { EFFECT_FRAMES = 20, EFFECT_JUMP_FRAME = 4 };
static const int kEffectLow = AY_TONE_PERIOD(1568), kEffectHigh = AY_TONE_PERIOD(2093); /* G6, C7 */

static int read_register(int reg) {
  ay_Write(AY_SELECT_PORT, reg);
  return ay_Read();
}

static void play_effect_frame(int frame) {
  if (frame == 0) psg_TakeChannels(PSG_CHANNEL(EFFECT_CHANNEL));
  const int period = frame < EFFECT_JUMP_FRAME ? kEffectLow : kEffectHigh;
  const int volume = AY_VOLUME_MAX - frame * AY_VOLUME_MAX / EFFECT_FRAMES;
  /* C's tone on and noise off; A's and B's bits as the music set them. */
  const int mixer = (read_register(AY_MIXER) & ~AY_MIXER_TONE_OFF(EFFECT_CHANNEL)) | AY_MIXER_NOISE_OFF(EFFECT_CHANNEL);
  ay_WriteRegister(AY_TONE_A_LOW + 2 * EFFECT_CHANNEL, period & 0xFF);
  ay_WriteRegister(AY_TONE_A_HIGH + 2 * EFFECT_CHANNEL, period >> 8);
  ay_WriteRegister(AY_MIXER, mixer);
  ay_WriteRegister(AY_VOLUME_A + EFFECT_CHANNEL, volume);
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
  rtk_DrawText("MUSIC AND AN EFFECT", 40, 16, 2, RT_TINTED(LIT, RT_TINT_GREY));
  for (int c = 0; c < 3; c++) {
    const int volume = read_register(AY_VOLUME_A + c);
    const int envelope = volume & AY_VOLUME_ENVELOPE;
    const int top = BAR_Y + c * CHANNEL_PITCH;
    const int tint = envelope ? ENVELOPE_TINT : (c == EFFECT_CHANNEL && effect_on) ? EFFECT_TINT : BAR_TINT;
    const char name[2] = {(char)('A' + c), 0};
    rtk_DrawText(name, 16, top + 3, 2, RT_TINTED(LIT, RT_TINT_GREY));
    for (int s = 0; s < 16; s++) {
      const int on = envelope || s < (volume & AY_VOLUME_MAX);
      block(on ? lit : unlit, on ? tint : NEUTRAL, BAR_X + s * SEGMENT_PITCH, top, SEGMENT_WIDTH, SEGMENT_HEIGHT);
    }
  }
  rtk_DrawText("FX", 40, 190, 2, RT_TINTED(effect_on ? LIT : 4, RT_TINT_GREY));
  rtk_DrawText("SPACE: EFFECT  ESC: QUIT", 40, 216, 1, RT_TINTED(10, RT_TINT_GREY));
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
  if (!black || !unlit || !lit) {
    fputs("sound: out of graphics memory\n", stderr);
    status = 1;
  } else {
    rtSim_SetWindowTitle("rtsim sound");
    int effect_frame = -1, space_held = 0;
    while (!rtSim_QuitWanted() && !RT_KEY_DOWN(RT_KEY_ESC)) {
      const int space = RT_KEY_DOWN(RT_KEY_SPACE);
      if (space && !space_held) effect_frame = 0; /* a press starts it, or starts it again */
      space_held = space;

      psg_Update();
      if (effect_frame == EFFECT_FRAMES) {
        psg_GiveChannels(PSG_CHANNEL(EFFECT_CHANNEL));
        effect_frame = -1;
      } else if (effect_frame >= 0) {
        play_effect_frame(effect_frame++);
      }
      draw(effect_frame >= 0);
      rt_Flip();
    }
  }
  psg_CloseFile();
  rtk_Close();
  rt_FreeGraphic(lit);
  rt_FreeGraphic(unlit);
  rt_FreeGraphic(black);
  rt_Exit();
  return status;
}
END_OF_MAIN()
