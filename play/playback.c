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
 * A file of the list that cannot be played when its turn comes (removed,
 * replaced by a FIFO or a folder, made unreadable, garbage) is skipped,
 * with a line on standard error and one on the screen for a few seconds,
 * and the next one plays; only a list with no playable file left ends the
 * program, with status 1. A file that no longer holds music while it plays
 * (cut to its signature or below) is skipped the same way, the chip
 * silenced; one that grew or shrank has its length scanned again when its
 * music comes round.
 *
 * It is a program for the machine: it reads the keys through the key
 * matrix, pauses through the player's fade, and draws with the blitter.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <rtsim/rtsim.h>

#include "files.h"
#include "play.h"
#include "screen.h"

/* How long a skipped file's line stays on the screen: 4 s. */
enum { NOTICE_FRAMES = 4 * RT_FRAMES_PER_SECOND };

typedef struct {
  const char **files; /* those given, then those dropped while it plays */
  int given, count, capacity, once, scopes;
  int index;        /* the file playing */
  int looping_file; /* it loops through the player: the only file, played looped */
  int watched;      /* the playing file, open to see it shrink or grow; -1 */
  off_t size;       /* its size when its length was scanned */
  uint32_t length;  /* its frames, from the scan */
  int length_known;
  uint32_t frames;     /* frames played since it opened */
  uint32_t pass_start; /* frames played when its music last came round */
  unsigned rounds;     /* times the list (or the looping file) has come round */
  int paused;
  char notice[96];   /* the last file skipped, and why */
  int notice_frames; /* frames it stays on the screen */
} Playback;

/* Each key acts once per press: on the frame at which it goes down. */
typedef struct {
  int space, page_down, page_up;
} Keys;

static void scan(Playback *p) {
  struct stat st;
  p->size = p->watched >= 0 && fstat(p->watched, &st) == 0 ? st.st_size : -1;
  p->length_known = rtSim_ScanPsgFile(p->files[p->index], &p->length) != 0;
}

static void unwatch(Playback *p) {
  if (p->watched >= 0) close(p->watched);
  p->watched = -1;
}

static void skip(Playback *p, const char *name, const char *why) {
  fprintf(stderr, "rtsim-play: %s: skipped: %s\n", name, why);
  const char *slash = strrchr(name, '/');
  snprintf(p->notice, sizeof p->notice, "SKIPPED %s: %s", slash ? slash + 1 : name, why);
  p->notice_frames = NOTICE_FRAMES;
}

/* Opens the file at `index` to play from its start; 0, having skipped it,
 * when it cannot be played. */
static int open_file(Playback *p, int index) {
  const char *name = p->files[index];
  unwatch(p);
  p->index = index;
  p->frames = p->pass_start = 0;
  p->looping_file = !p->once && p->count == 1;
  const char *why = music_problem(name);
  if (!why) {
    p->watched = open_regular(name);
    scan(p);
    if (psg_OpenFile(name, p->looping_file)) return 1;
    why = "cannot be played";
  }
  unwatch(p);
  skip(p, name, why);
  return 0;
}

enum Step { PLAYING, ENDED, FAILED };

/* Opens the first file that can be played from `index` on, going by `step`
 * (1 or -1) and skipping the others. Going on at the end of the file
 * (`at_end`), past the last file the list comes round, or with `once` it
 * ends; PgDn and PgUp go round either way. FAILED when no file of the list
 * can be played. */
static enum Step open_from(Playback *p, int index, int step, int at_end) {
  for (int tried = 0; tried < p->count; tried++, index += step) {
    if (index == p->count) {
      if (at_end && p->once) return ENDED;
      if (at_end) p->rounds++;
      index = 0;
    } else if (index < 0) {
      index = p->count - 1;
    }
    if (open_file(p, index)) return PLAYING;
  }
  fputs("rtsim-play: no file of the list can be played\n", stderr);
  return FAILED;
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
static enum Step move(Playback *p, int step) {
  set_paused(p, 0);
  return open_from(p, p->index + step, step, 0);
}

/* Whether the playing file no longer holds music: cut to its signature or
 * below. A file whose size changed otherwise is scanned again when its
 * music comes round. */
static int cut_off(const Playback *p) {
  struct stat st;
  return p->watched >= 0 && fstat(p->watched, &st) == 0 && st.st_size <= SIGNATURE_BYTES;
}

/* A looping file comes round every `length` frames; its length is scanned
 * again first when its size has changed, as it may have grown. */
static void count_rounds(Playback *p) {
  if (!p->looping_file || !p->length_known || p->frames - p->pass_start <= p->length) return;
  struct stat st;
  if (p->watched >= 0 && fstat(p->watched, &st) == 0 && st.st_size != p->size) scan(p);
  if (p->length_known && p->frames - p->pass_start <= p->length) return;
  p->rounds++;
  p->pass_start = p->frames - 1;
}

/* One frame of music. At the end of a file the next one starts in the same
 * frame, so that the list plays without a gap; ENDED after the last file
 * when played once, FAILED when no file can be played. */
static enum Step play_frame(Playback *p) {
  if (cut_off(p)) {
    psg_CloseFile();
    skip(p, p->files[p->index], "no longer holds music");
  } else if (psg_Update()) {
    p->frames++;
    count_rounds(p);
    return PLAYING;
  }
  const enum Step step = open_from(p, p->index + 1, 1, 1);
  if (step != PLAYING) return step;
  if (psg_Update()) p->frames++;
  return PLAYING;
}

static void show(Playback *p) {
  ScreenState s = {.number = p->index + 1,
                   .count = p->count,
                   .name = p->files[p->index],
                   .elapsed = p->frames - p->pass_start,
                   .length = p->length,
                   .length_known = p->length_known,
                   .looping = !p->once,
                   .loops = p->rounds,
                   .paused = p->paused,
                   .scopes = p->scopes,
                   .notice = p->notice_frames > 0 ? p->notice : NULL};
  if (p->notice_frames > 0) p->notice_frames--;
  screen_draw(&s);
}

/* A file given while the program plays (in a browser, one dropped on the
 * page or chosen in its file picker) joins the list once it checks out,
 * and plays next, at once; one that does not is refused with its reason,
 * and the music plays on (so does it when there is no memory to keep it).
 * In the browser a given file is the page's copy, made for the program: a
 * refused one is removed, so that the page keeps only the list's files. */
static enum Step take_dropped_file(Playback *p) {
  const char *path = rtSim_DroppedFile();
  if (!path) return PLAYING;
  if (!check_file(path)) {
    let_go_of_refused(path);
    return PLAYING;
  }
  if (p->count == p->capacity) {
    const char **more = realloc(p->files, 2 * (size_t)p->capacity * sizeof *more);
    if (!more) return PLAYING;
    p->files = more;
    p->capacity *= 2;
  }
  char *copy = strdup(path);
  if (!copy) return PLAYING;
  p->files[p->count++] = copy;
  set_paused(p, 0);
  return open_from(p, p->count - 1, 1, 0);
}

static int pressed(int down, int *was) {
  const int now = down && !*was;
  *was = down;
  return now;
}

int play_files(const char *const *files, int count, int once, int scopes) {
  Playback p = {.given = count, .count = count, .capacity = count, .once = once, .scopes = scopes, .watched = -1};
  Keys keys = {0};
  /* Asked to end during the start-up: before anything is uploaded, opened
   * or scanned. */
  if (rtSim_QuitWanted()) return 0;
  p.files = malloc((size_t)count * sizeof *p.files);
  if (!p.files) {
    fputs("rtsim-play: out of memory\n", stderr);
    return 1;
  }
  for (int i = 0; i < count; i++) p.files[i] = files[i];
  rtSim_SetWindowTitle("rtsim-play");
  enum Step step = open_from(&p, 0, 1, 0);
  while (step == PLAYING && !rtSim_QuitWanted() && !RT_KEY_DOWN(RT_KEY_ESC)) {
    if (pressed(RT_KEY_DOWN(RT_KEY_SPACE), &keys.space)) set_paused(&p, !p.paused);
    /* PgDn and PgUp are not in the machine's key matrix: a desktop tool's
     * keys, read through the library's call for them. */
    if (pressed(rtSim_DesktopKeyDown(RT_DESKTOP_KEY_PGDN), &keys.page_down)) step = move(&p, 1);
    if (step == PLAYING && pressed(rtSim_DesktopKeyDown(RT_DESKTOP_KEY_PGUP), &keys.page_up)) step = move(&p, -1);
    if (step == PLAYING) step = take_dropped_file(&p);
    if (step == PLAYING && !p.paused) step = play_frame(&p);
    if (step != PLAYING) break;
    show(&p);
    rt_Flip();
  }
  unwatch(&p);
  psg_CloseFile();
  screen_free();
  for (int i = p.given; i < p.count; i++) free((char *)p.files[i]);
  free(p.files);
  return step == FAILED ? 1 : 0;
}
