/*
 * Playing on the desktop: the files play in turn, one frame of music a
 * frame, each from its start to its end. After the last file the list
 * starts again (a single file loops seamlessly, through the player's own
 * loop) or, played once, the program ends. Space pauses and resumes; PgDn
 * and PgUp move to the next and the previous file; Esc or the window's
 * close button ends the program.
 *
 * The elapsed time counts the frames played; the length of each file comes
 * from a scan when it opens, and tells the loop count of a looping file.
 *
 * It is a program for the machine: it reads the keys through the key
 * matrix, pauses by fading the chip's volumes out through its ports, and
 * draws with the blitter.
 */
#include <stdio.h>
#include <stdlib.h>

#include <rtsim/rtsim.h>

#include "play.h"
#include "screen.h"

typedef struct {
  const char *const *files;
  int count, once, scopes;
  int index;          /* the file playing */
  int looping_file;   /* it loops through the player: the only file, played looped */
  uint32_t length;    /* its frames, from the scan */
  int length_known;
  uint32_t frames;    /* frames played since it opened */
  unsigned rounds;    /* times the list has come round */
  int paused;
  int volumes[CHANNELS];  /* the chip's volumes when the pause began */
} Playback;

/* Each key acts once per press: on the frame at which it goes down. */
typedef struct {
  int space, page_down, page_up;
} Keys;

static int open_file(Playback *p, int index) {
  p->index = index;
  p->frames = 0;
  p->looping_file = !p->once && p->count == 1;
  p->length_known = rtSim_ScanPsgFile(p->files[index], &p->length) != 0;
  if (psg_OpenFile(p->files[index], p->looping_file)) return 1;
  fprintf(stderr, "rtsim-play: %s: cannot be played\n", p->files[index]);
  return 0;
}

/* A pause fades the volumes out over about 10 ms of the machine's time,
 * and the resume fades them in again: one level of one channel at a time,
 * the steps spread evenly, the channel furthest from where it goes first,
 * so that the channels stay within a level of each other. Each step is
 * then a level's difference, at most 2636 of a full-volume edge's 16383
 * (which is how large the music's own steps often are), where setting the
 * volumes at once would step by all three channels' levels together. */
enum { FADE_CYCLES = RT_CYCLES_PER_FRAME / 2 };
/* A channel that follows the envelope has a level that the ports do not
 * tell: the fade hands it to this fixed volume, 7371 of 16383, once the
 * other channels are no louder, and back to the envelope before they grow
 * louder again. The step of that is at most 9012 (from a level of 15), so
 * that with another channel's edge at the same moment the sound steps by
 * no more than a full-volume edge. */
enum { HANDOVER_VOLUME = 11 };

static void write_volume(int channel, int value) {
  ay_Write(AY_SELECT_PORT, AY_VOLUME_A + channel);
  ay_Write(AY_DATA_PORT, value);
}

/* Steps the volumes `level` to `to`, `wait` cycles after each step. */
static void fade(int level[CHANNELS], const int to[CHANNELS], int wait) {
  for (;;) {
    int c = 0;
    for (int k = 1; k < CHANNELS; k++)
      if (abs(to[k] - level[k]) > abs(to[c] - level[c])) c = k;
    if (level[c] == to[c]) return;
    level[c] += to[c] > level[c] ? 1 : -1;
    write_volume(c, level[c]);
    rt_WaitCycles(wait);
  }
}

static int follows_envelope(int volume) { return (volume & AY_VOLUME_ENVELOPE) != 0; }

/* Hands the channels that follow the envelope to the fixed volume, or back. */
static void hand_over(const int volumes[CHANNELS], int to_fixed, int wait) {
  for (int c = 0; c < CHANNELS; c++) {
    if (!follows_envelope(volumes[c])) continue;
    write_volume(c, to_fixed ? HANDOVER_VOLUME : volumes[c]);
    rt_WaitCycles(wait);
  }
}

/* Silence that keeps the music's place: the volumes fade to 0 and back as
 * they were, while tone, noise and envelope settings stay. The fade out
 * brings the fixed volumes down to the handover volume, hands the
 * envelope's channels over and fades all to 0; the fade in does the same
 * backwards. */
static void set_paused(Playback *p, int paused) {
  if (p->paused == paused) return;
  p->paused = paused;
  int full[CHANNELS], handover[CHANNELS], silent[CHANNELS] = {0}, level[CHANNELS], steps = 0;
  for (int c = 0; c < CHANNELS; c++) {
    if (paused) {
      ay_Write(AY_SELECT_PORT, AY_VOLUME_A + c);
      p->volumes[c] = ay_Read();
    }
    const int enveloped = follows_envelope(p->volumes[c]);
    full[c] = enveloped ? HANDOVER_VOLUME : p->volumes[c];
    handover[c] = full[c] < HANDOVER_VOLUME ? full[c] : HANDOVER_VOLUME;
    level[c] = paused ? full[c] : 0;
    steps += full[c] + enveloped;
  }
  if (steps == 0) return;
  const int wait = FADE_CYCLES / steps;
  if (paused) {
    fade(level, handover, wait);
    hand_over(p->volumes, 1, wait);
    fade(level, silent, wait);
  } else {
    fade(level, handover, wait);
    hand_over(p->volumes, 0, wait);
    fade(level, full, wait);
  }
}

/* Moves to another file, unpaused. */
static int move(Playback *p, int step) {
  set_paused(p, 0);
  return open_file(p, (p->index + step + p->count) % p->count);
}

enum Step { PLAYING, ENDED, FAILED };

/* One frame of music. At the end of a file the next one starts in the same
 * frame, so that the list plays without a gap; ENDED after the last file
 * when played once, FAILED when a file could not be played. */
static enum Step play_frame(Playback *p) {
  if (psg_Update()) {
    p->frames++;
    return PLAYING;
  }
  if (p->index + 1 == p->count) {
    if (p->once) return ENDED;
    p->rounds++;
  }
  if (!open_file(p, (p->index + 1) % p->count)) return FAILED;
  if (psg_Update()) p->frames++;
  return PLAYING;
}

static void show(const Playback *p) {
  ScreenState s = {.number = p->index + 1,
                   .count = p->count,
                   .name = p->files[p->index],
                   .elapsed = p->frames,
                   .length = p->length,
                   .length_known = p->length_known,
                   .looping = !p->once,
                   .loops = p->rounds,
                   .paused = p->paused,
                   .scopes = p->scopes};
  /* A looping file comes round every `length` frames. */
  if (p->looping_file && p->length_known && p->length > 0 && p->frames > 0) {
    s.loops += (p->frames - 1) / p->length;
    s.elapsed = (p->frames - 1) % p->length + 1;
  }
  screen_draw(&s);
}

static int pressed(int down, int *was) {
  const int now = down && !*was;
  *was = down;
  return now;
}

int play_files(const char *const *files, int count, int once, int scopes) {
  Playback p = {.files = files, .count = count, .once = once, .scopes = scopes};
  Keys keys = {0};
  if (!screen_upload()) {
    fputs("rtsim-play: out of graphics memory\n", stderr);
    screen_free();
    return 1;
  }
  int status = 0;
  rtSim_SetWindowTitle("rtsim-play");
  if (!open_file(&p, 0)) status = 1;
  while (!status && !rtSim_QuitWanted() && !RT_KEY_DOWN(RT_KEY_ESC)) {
    if (pressed(RT_KEY_DOWN(RT_KEY_SPACE), &keys.space)) set_paused(&p, !p.paused);
    /* PgDn and PgUp are not in the machine's key matrix: a desktop tool's
     * keys, read through the library's call for them. */
    if (pressed(rtSim_DesktopKeyDown(RT_DESKTOP_KEY_PGDN), &keys.page_down) && !move(&p, 1)) status = 1;
    if (pressed(rtSim_DesktopKeyDown(RT_DESKTOP_KEY_PGUP), &keys.page_up) && !move(&p, -1)) status = 1;
    if (status) break;
    const enum Step step = p.paused ? PLAYING : play_frame(&p);
    if (step == FAILED) status = 1;
    if (step != PLAYING) break;
    show(&p);
    rt_Flip();
  }
  psg_CloseFile();
  screen_free();
  return status;
}
