/*
 * timing: raster bars, one screen row drawn in each line of the frame, and
 * a meter of the cycles the frame used, with the frame's number. Up and
 * Down add or take away work in every line (LOAD); Esc or the window's
 * close button ends it.
 *
 * A frame is RT_LINES_PER_FRAME lines of RT_CYCLES_PER_LINE cycles. The
 * program draws row y in line y and then waits for the next line boundary
 * with rt_WaitEvent(RT_EVENT_LINE): whatever a line's work costs, as long
 * as it stays under a line, the next row starts on the next line, so the
 * 240 rows take 240 lines and the rest of the frame is free. A line's work
 * that reaches a whole line pushes every row to a second line, 480 lines
 * in all: more than a frame, and the rate halves.
 *
 * The program counts the cycles it charges from each call's documented
 * cost, as a program on the machine would count its instructions' cycles:
 * WORK is what its calls charged, TIME where the clock stood (work and the
 * waits for line boundaries) when the frame's work was done. The bar shows
 * TIME (dim) and WORK (bright) against the frame; it turns red once TIME
 * passes a frame.
 */
#include <math.h>
#include <stdio.h>

#include <rtsim/rtsim_kit.h>
#include <rtsim/rtsim_main.h>

/* Where the frame's clock stands, as the calls charge it. */
static int32_t time_used, work_used;

static void charged(int32_t cycles) {
  time_used += cycles;
  work_used += cycles;
}

/* A wait from a line boundary is a whole line. */
static void next_line(void) {
  rt_WaitEvent(RT_EVENT_LINE);
  time_used += RT_CYCLES_PER_LINE - time_used % RT_CYCLES_PER_LINE;
}

static int key_down(int key) {
  charged(1);
  return RT_KEY_DOWN(key);
}

static void block(rt_Graphic *g, int tint, int x, int y, int w, int h) {
  rt_Blit(g, tint, RT_FIX(x), RT_FIX(y), RT_FIX(w), RT_FIX(h), 0, 0);
  charged(RT_BLIT_COST(w, h));
}

/* 1 x 1 graphics in colour mode RT_MODE_LUMINANCE: brightness b is
 * dot[b], drawn in the tint the variant gives. */
static rt_Graphic *dot[16];

/* The bars: each BAR_ROWS rows, brightest in the middle, swinging up and
 * down, one behind the other. */
enum { BARS = 6, BAR_ROWS = 16 };
static const int kBarTints[BARS] = {RT_COLOUR(0, 2, 3), RT_COLOUR(0, 0, 3), RT_COLOUR(0, 0, 2),
                                    RT_COLOUR(0, 0, 0), RT_COLOUR(0, 3, 0), RT_COLOUR(0, 3, 3)};
static const int kBarShape[BAR_ROWS] = {2, 4, 6, 8, 10, 12, 14, 15, 15, 14, 12, 10, 8, 6, 4, 2};
enum { SKY_TINT = RT_COLOUR(0, 3, 2) };

static void place_bars(int frame, int top[BARS]) {
  for (int b = 0; b < BARS; b++) top[b] = 90 + (int)(80 * sin(frame * 0.04 + b * 0.45));
}

/* Row y: the first bar that covers it, else the sky's gradient. */
static void draw_row(int y, const int top[BARS]) {
  for (int b = 0; b < BARS; b++) {
    if (y >= top[b] && y < top[b] + BAR_ROWS) {
      block(dot[kBarShape[y - top[b]]], kBarTints[b], 0, y, RT_SCREEN_WIDTH, 1);
      return;
    }
  }
  block(dot[y * 4 / RT_SCREEN_HEIGHT], SKY_TINT, 0, y, RT_SCREEN_WIDTH, 1);
}

/* The meter, drawn once the rows are done, over the bottom of the picture. */
enum { METER_Y = 202, METER_BAR_Y = 214, METER_BAR_HEIGHT = 8 };
enum {
  NEUTRAL = RT_COLOUR(0, RT_CHROMA_NEUTRAL, RT_CHROMA_NEUTRAL),
  GOOD = RT_COLOUR(0, 0, 0),
  OVER = RT_COLOUR(0, 2, 3)
};

static int bar_width(int32_t cycles) {
  const int64_t w = (int64_t)cycles * RT_SCREEN_WIDTH / RT_CYCLES_PER_FRAME;
  return w > RT_SCREEN_WIDTH ? RT_SCREEN_WIDTH : (int)w;
}

static void draw_meter(int32_t last_time, int32_t last_work, int load, int frame) {
  char text[64];
  block(dot[0], NEUTRAL, 0, METER_Y - 4, RT_SCREEN_WIDTH, RT_SCREEN_HEIGHT - METER_Y + 4);
  snprintf(text, sizeof text, "WORK %6ld  TIME %6ld  OF %ld", (long)last_work, (long)last_time,
           (long)RT_CYCLES_PER_FRAME);
  charged(rtk_DrawText(text, 4, METER_Y, 1, RT_TINTED(15, RT_TINT_GREY)));
  const int tint = last_time > RT_CYCLES_PER_FRAME ? OVER : GOOD;
  block(dot[4], NEUTRAL, 0, METER_BAR_Y, RT_SCREEN_WIDTH, METER_BAR_HEIGHT);
  const int time_w = bar_width(last_time), work_w = bar_width(last_work);
  if (time_w) block(dot[8], tint, 0, METER_BAR_Y, time_w, METER_BAR_HEIGHT);
  if (work_w) block(dot[15], tint, 0, METER_BAR_Y, work_w, METER_BAR_HEIGHT);
  snprintf(text, sizeof text, "LOAD %4d A LINE  FRAME %6d  %s", load, frame,
           last_time > RT_CYCLES_PER_FRAME ? "OVER" : "");
  charged(rtk_DrawText(text, 4, METER_BAR_Y + METER_BAR_HEIGHT + 4, 1, RT_TINTED(15, RT_TINT_GREY)));
}

enum { LOAD_STEP = 256, LOAD_MAX = 1280 };

int main(void) {
  if (!rt_Init()) {
    fprintf(stderr, "timing: %s\n", rtSim_InitFailure());
    rt_Exit();
    return 1;
  }
  int ok = 1;
  for (int b = 0; b < 16; b++) {
    const uint8_t brightness = (uint8_t)b;
    dot[b] = rt_UploadGraphic(RT_MODE_LUMINANCE, &brightness, RT_FORMAT_BYTE, 1, 1, 0);
    ok = ok && dot[b];
  }
  if (!ok) fputs("timing: out of graphics memory\n", stderr);
  rtSim_SetWindowTitle("rtsim timing");
  int32_t last_time = 0, last_work = 0;
  int load = 0, held = 0;
  for (int frame = 0; ok && !rtSim_QuitWanted(); frame++) {
    /* rt_Flip has just brought the clock to a frame boundary. */
    time_used = work_used = 0;
    if (key_down(RT_KEY_ESC)) break;
    const int up = key_down(RT_KEY_UP), down = key_down(RT_KEY_DOWN);
    if (up && !(held & 1) && load < LOAD_MAX) load += LOAD_STEP;
    if (down && !(held & 2) && load > 0) load -= LOAD_STEP;
    held = up | down << 1;

    int top[BARS];
    place_bars(frame, top);
    for (int y = 0; y < RT_SCREEN_HEIGHT; y++) {
      draw_row(y, top);
      if (load) {
        rt_WaitCycles(load); /* the line's other work: sound, game logic ... */
        charged(load);
      }
      next_line();
    }
    draw_meter(last_time, last_work, load, frame);
    last_time = time_used;
    last_work = work_used;
    rt_Flip();
  }
  rtk_Close();
  for (int b = 0; b < 16; b++) rt_FreeGraphic(dot[b]);
  rt_Exit();
  return ok ? 0 : 1;
}
END_OF_MAIN()
