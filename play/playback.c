/*
 * Playing on the desktop: the files play in turn, one frame of music a
 * frame, each from its start to its end. After the last file the list
 * starts again (a single file loops seamlessly, through the player's own
 * loop) or, played once, the program ends. Space pauses and resumes; PgDn
 * and PgUp move to the next and the previous file; a file dropped on the
 * window (in a browser, on the page) joins the list and plays next; Esc or
 * the window's close button ends the program.
 *
 * The elapsed time counts the frames played; the length of each file comes
 * from a scan when it opens, and tells the loop count of a looping file.
 *
 * It is a program for the machine: it reads the keys through the key
 * matrix, pauses through the player's fade, and draws with the blitter.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <rtsim/rtsim.h>

#include "play.h"
#include "screen.h"

typedef struct {
  const char **files;  /* those given, then those dropped while it plays */
  int given, count, capacity, once, scopes;
  int index;          /* the file playing */
  int looping_file;   /* it loops through the player: the only file, played looped */
  uint32_t length;    /* its frames, from the scan */
  int length_known;
  uint32_t frames;    /* frames played since it opened */
  unsigned rounds;    /* times the list has come round */
  int paused;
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

/* Silence that keeps the music's place: the player fades the volumes out
 * over 10 ms of the machine's time and in again, without a click. */
static void set_paused(Playback *p, int paused) {
  if (p->paused == paused) return;
  p->paused = paused;
  if (paused) {
    psg_Pause();
  } else {
    psg_Resume();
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

/* A file given while the program plays (in a browser, one dropped on the
 * page or chosen in its file picker) joins the list once it checks out,
 * and plays next, at once; one that does not is refused with its reason,
 * and the music plays on. 0 when the file cannot be played after all. */
static int take_dropped_file(Playback *p) {
  const char *path = rtSim_DroppedFile();
  if (!path || !check_file(path)) return 1;
  if (p->count == p->capacity) {
    const char **more = realloc(p->files, 2 * (size_t)p->capacity * sizeof *more);
    if (!more) return 1;
    p->files = more;
    p->capacity *= 2;
  }
  char *copy = strdup(path);
  if (!copy) return 1;
  p->files[p->count++] = copy;
  return move(p, p->count - 1 - p->index);
}

static int pressed(int down, int *was) {
  const int now = down && !*was;
  *was = down;
  return now;
}

int play_files(const char *const *files, int count, int once, int scopes) {
  Playback p = {.given = count, .count = count, .capacity = count, .once = once, .scopes = scopes};
  Keys keys = {0};
  p.files = malloc((size_t)count * sizeof *p.files);
  if (!p.files) {
    fputs("rtsim-play: out of memory\n", stderr);
    return 1;
  }
  for (int i = 0; i < count; i++) p.files[i] = files[i];
  int status = 0;
  rtSim_SetWindowTitle("rtsim-play");
  if (!open_file(&p, 0)) status = 1;
  while (!status && !rtSim_QuitWanted() && !RT_KEY_DOWN(RT_KEY_ESC)) {
    if (pressed(RT_KEY_DOWN(RT_KEY_SPACE), &keys.space)) set_paused(&p, !p.paused);
    /* PgDn and PgUp are not in the machine's key matrix: a desktop tool's
     * keys, read through the library's call for them. */
    if (pressed(rtSim_DesktopKeyDown(RT_DESKTOP_KEY_PGDN), &keys.page_down) && !move(&p, 1)) status = 1;
    if (pressed(rtSim_DesktopKeyDown(RT_DESKTOP_KEY_PGUP), &keys.page_up) && !move(&p, -1)) status = 1;
    if (!status && !take_dropped_file(&p)) status = 1;
    if (status) break;
    const enum Step step = p.paused ? PLAYING : play_frame(&p);
    if (step == FAILED) status = 1;
    if (step != PLAYING) break;
    show(&p);
    rt_Flip();
  }
  psg_CloseFile();
  screen_free();
  for (int i = p.given; i < p.count; i++) free((char *)p.files[i]);
  free(p.files);
  return status;
}
