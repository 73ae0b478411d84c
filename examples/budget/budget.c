/*
 * budget: measures how many of each kind of work fit one frame. For each
 * kind it runs frames that do the work N times, times them with the
 * system's clock, and searches for the largest N at which the program
 * still keeps 50 frames a second; one more halves the rate, as the frame's
 * work then spills into a second frame. It prints a Markdown table: the
 * cycles each one charges by the reference, how many fit, and the rate
 * measured with one more. It needs a display (the frame pacing starts with
 * the window) and ends by itself after some 50 s; Esc or the window's close
 * button ends it early.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <rtsim/rtsim.h>
#include <rtsim/rtsim_main.h>

static rt_Graphic *screen_graphic, *dot, *sprite;

static void full_screen_blits(int n) {
  for (int i = 0; i < n; i++) rt_Blit(screen_graphic, i, 0, 0, RT_FIX(1), RT_FIX(1), 0, 0);
}
static void full_screen_fills(int n) {
  for (int i = 0; i < n; i++) rt_Blit(dot, i, 0, 0, RT_FIX(RT_SCREEN_WIDTH), RT_FIX(RT_SCREEN_HEIGHT), 0, 0);
}
/* Sprites spread over the screen, all of them inside it. */
static void sprites_at(int n, int32_t scale, int side) {
  for (int i = 0; i < n; i++) {
    const int x = (i * 37) % (RT_SCREEN_WIDTH - side), y = (i * 23) % (RT_SCREEN_HEIGHT - side);
    rt_MaskedBlit(sprite, i, RT_FIX(x), RT_FIX(y), scale, scale, 0, 0);
  }
}
static void sprites_16(int n) { sprites_at(n, RT_FIX(1), 16); }
static void sprites_32(int n) { sprites_at(n, RT_FIX(2), 32); }
static void sprites_half(int n) { sprites_at(n, RT_FIX(0.5), 8); }
static void register_writes(int n) {
  for (int i = 0; i < n; i++) {
    ay_WriteRegister(AY_PORT_A, i); /* a register that makes no sound */
  }
}
static void key_reads(int n) {
  for (int i = 0; i < n; i++) rt_ReadKeyboard(i % RT_KEY_ROWS);
}

struct kind {
  const char *what;
  int cycles; /* each, as the reference gives them */
  void (*run)(int n);
};

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

static int stopped(void) { return rtSim_QuitWanted() || RT_KEY_DOWN(RT_KEY_ESC); }

enum { WARM_UP_FRAMES = 2, TIMED_FRAMES = 9, STEADY_RUNS = 3 };

static int by_value(const void *a, const void *b) {
  const double x = *(const double *)a, y = *(const double *)b;
  return (x > y) - (x < y);
}

static double middle(double *values, int count) {
  qsort(values, count, sizeof values[0], by_value);
  return values[count / 2];
}

/* Runs a few frames to warm up, then `frames` frames, with the work done n
 * times a frame; at[0] is when the timed frames began, at[f] when frame f
 * ended. */
static void time_frames(const struct kind *k, int n, int frames, double *at) {
  for (int f = 0; f < WARM_UP_FRAMES; f++) {
    k->run(n);
    rt_Flip();
  }
  at[0] = now();
  for (int f = 1; f <= frames; f++) {
    k->run(n);
    rt_Flip();
    at[f] = now();
  }
}

/* Frames a second with the work done n times a frame, from the middle one
 * of the frames' times: a frame that the machine made late (another
 * program had the processor) does not count, the pace of the work does. */
static double rate(const struct kind *k, int n) {
  double at[TIMED_FRAMES + 1], took[TIMED_FRAMES];
  time_frames(k, n, TIMED_FRAMES, at);
  for (int f = 0; f < TIMED_FRAMES; f++) took[f] = at[f + 1] - at[f];
  return 1.0 / middle(took, TIMED_FRAMES);
}

/* The rate as printed, to the frame: the middle one of three runs of
 * frames, each run timed as a whole. The pacing holds every frame to its
 * own moment, so a frame woken late may be followed by one woken early:
 * single frames' times scatter both ways (their middle one was once 38.5
 * ms for 40, 26 frames a second for 25, in the browser on 2 busy cores),
 * a run's end does not; and a run that the machine made late does not
 * count. */
static double steady_rate(const struct kind *k, int n) {
  double at[STEADY_RUNS * TIMED_FRAMES + 1], rates[STEADY_RUNS];
  time_frames(k, n, STEADY_RUNS * TIMED_FRAMES, at);
  for (int r = 0; r < STEADY_RUNS; r++) rates[r] = TIMED_FRAMES / (at[(r + 1) * TIMED_FRAMES] - at[r * TIMED_FRAMES]);
  return middle(rates, STEADY_RUNS);
}

/* Halfway between the full rate and half of it. */
static int keeps_up(double fps) { return fps > 0.75 * RT_FRAMES_PER_SECOND; }

/* The largest n that keeps the full rate: doubling until it fails, then
 * halving the gap. */
static int largest_fit(const struct kind *k) {
  int good = 0, bad = 1;
  while (!stopped() && keeps_up(rate(k, bad))) good = bad, bad *= 2;
  while (!stopped() && bad - good > 1) {
    const int mid = good + (bad - good) / 2;
    if (keeps_up(rate(k, mid))) {
      good = mid;
    } else {
      bad = mid;
    }
  }
  return good;
}

int main(void) {
  if (!rt_Init()) {
    fprintf(stderr, "budget: %s\n", rtSim_InitFailure());
    rt_Exit();
    return 1;
  }
  static uint8_t picture[RT_SCREEN_WIDTH * RT_SCREEN_HEIGHT];
  for (int i = 0; i < RT_SCREEN_WIDTH * RT_SCREEN_HEIGHT; i++) picture[i] = (uint8_t)(i % RT_SCREEN_WIDTH / 20);
  uint8_t ball[16 * 16], white = 15;
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++)
      ball[y * 16 + x] = (uint8_t)((x - 8) * (x - 8) + (y - 8) * (y - 8) < 56 ? 15 - y / 2 : 0);
  screen_graphic = rt_UploadGraphic(RT_MODE_LUMINANCE, picture, RT_FORMAT_BYTE, RT_SCREEN_WIDTH, RT_SCREEN_HEIGHT, 0);
  dot = rt_UploadGraphic(RT_MODE_LUMINANCE, &white, RT_FORMAT_BYTE, 1, 1, 0);
  sprite = rt_UploadGraphic(RT_MODE_LUMINANCE, ball, RT_FORMAT_BYTE, 16, 16, 0);
  if (!screen_graphic || !dot || !sprite) {
    fputs("budget: out of graphics memory\n", stderr);
    rt_Exit();
    return 1;
  }
  rtSim_SetWindowTitle("rtsim budget");

  const struct kind kinds[] = {
      {"full-screen blit of a 320 x 240 graphic", RT_BLIT_COST(RT_SCREEN_WIDTH, RT_SCREEN_HEIGHT), full_screen_blits},
      {"full-screen fill: a 1 x 1 graphic scaled to 320 x 240", RT_BLIT_COST(RT_SCREEN_WIDTH, RT_SCREEN_HEIGHT),
       full_screen_fills},
      {"16 x 16 sprite, masked", RT_BLIT_COST(16, 16), sprites_16},
      {"16 x 16 sprite, masked, scaled 2 x (32 x 32)", RT_BLIT_COST(32, 32), sprites_32},
      {"16 x 16 sprite, masked, scaled 0.5 x (8 x 8)", RT_BLIT_COST(8, 8), sprites_half},
      {"register write (ay_WriteRegister: select, then data)", 12, register_writes},
      {"key row read (rt_ReadKeyboard)", 1, key_reads},
  };
  puts("| Each frame does | Cycles each | Share of a frame | Fit a frame at 50 fps | Rate with one more |");
  puts("|---|---|---|---|---|");
  fflush(stdout);
  int status = 0;
  for (size_t i = 0; i < sizeof kinds / sizeof kinds[0]; i++) {
    const struct kind *k = &kinds[i];
    const int fit = largest_fit(k);
    const double over = steady_rate(k, fit + 1);
    if (stopped()) {
      status = 1;
      break;
    }
    printf("| %s | %d | %.2g %% | %d | %.0f fps |\n", k->what, k->cycles, 100.0 * k->cycles / RT_CYCLES_PER_FRAME, fit,
           over);
    fflush(stdout);
  }
  rt_FreeGraphic(sprite);
  rt_FreeGraphic(dot);
  rt_FreeGraphic(screen_graphic);
  rt_Exit();
  return status;
}
END_OF_MAIN()
