/*
 * breakout: the example game, written with the kit. Knock out the bricks
 * with the ball; the paddle's edge sends it off at an angle. Each level
 * has a row more and a faster ball. Music plays, and the effects play over
 * it on a channel borrowed from it.
 *
 * Keys: Left and Right (or Z and X) move the paddle, Space serves, P
 * pauses and goes on, Esc ends the program, as does the window's close
 * button. A gamepad plays too: its d-pad or left stick moves the paddle, A
 * serves and start pauses; and in the browser the page's touch controls
 * (Left, Right, Space and P). Left alone on the title screen, it plays itself (the demo) until
 * a key is pressed: Space then starts a game, any other key the title.
 *
 * usage: breakout [--demo] [MUSIC.psg]
 *   --demo      start in the demo, and play it for ever
 *   MUSIC.psg   the music (without it: breakout.psg beside the program)
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <rtsim/rtsim_kit.h>
#include <rtsim/rtsim_main.h>

/* ---- The field ------------------------------------------------------------ */

enum { STATUS_H = 16, WALL_H = 2, FIELD_TOP = STATUS_H + WALL_H };
enum { COLUMNS = 10, MAX_ROWS = 7, FIRST_ROWS = 2, BRICK_W = 32, BRICK_H = 8, BRICKS_TOP = 48 };
enum { PADDLE_W = 32, PADDLE_H = 8, PADDLE_Y = 224, PADDLE_SPEED = 5 };
enum { BALL = 6, SUBSTEPS = 4 };
enum { ROW_POINTS = 10 };

/* Frames: a second is 50. */
enum { SERVE_WAIT = 250, DEMO_SERVE_WAIT = 40, BANNER_TIME = 120, TITLE_IDLE = 500 };

/* ---- The pictures: one sheet of 16 x 8 cells ----------------------------- */

enum { CELL_W = 16, CELL_H = 8 };
enum { BRICK_LEFT, BRICK_RIGHT, PADDLE_LEFT, PADDLE_RIGHT, BALL_CELL, HEART_CELL, CELLS };

/* Painted as an indexed PNG, sprites.png, whose palette entry is the
 * luminance (its 16 greys are the machine's); entry 0 is transparent, the
 * key. The tint is the variant drawn. The build makes the header of its
 * pixels with rtsim_add_sheet. */
#include "breakout_sprites.h"
_Static_assert((int)breakout_sprites_width == CELLS * CELL_W && (int)breakout_sprites_height == CELL_H,
               "sprites.png holds one row of the cells");

static rtk_Sheet *upload_sheet(void) {
  return rtk_UploadSheet(RT_MODE_LUMINANCE, breakout_sprites_pixels, RT_FORMAT_BYTE, breakout_sprites_width,
                         breakout_sprites_height, breakout_sprites_key, CELL_W, CELL_H);
}

static const int kRowTints[MAX_ROWS] = {RT_TINT_ROSE, RT_TINT_RED,  RT_TINT_OLIVE,  RT_TINT_GREEN,
                                        RT_TINT_CYAN, RT_TINT_BLUE, RT_TINT_MAGENTA};
#define WHITE RT_TINTED(15, RT_TINT_GREY)
#define GREY RT_TINTED(8, RT_TINT_GREY)
#define YELLOW RT_TINTED(14, RT_TINT_ORANGE)
#define WALL RT_TINTED(6, RT_TINT_SKY)

/* The paddle's own sound, a short blip that falls: tone periods 88 and 109
 * (1259 and 1016 Hz), which stand clear of the music's notes and their
 * overtones. */
static const rtk_Step kBounceSteps[] = {{88, 0, 13}, {88, 0, 10}, {109, 0, 6}};
static const rtk_Effect kBounce = {kBounceSteps, sizeof kBounceSteps / sizeof kBounceSteps[0]};

/* ---- The game --------------------------------------------------------------- */

enum Mode { TITLE, SERVE, PLAY, LEVEL_DONE, OVER };

typedef struct {
  enum Mode mode;
  int timer;               /* frames in this mode */
  int demo, demo_for_ever; /* it plays itself */
  int paused;
  int rows, bricks_left;
  unsigned char bricks[MAX_ROWS][COLUMNS];
  int32_t x, y, dx, dy; /* the ball's top-left corner and speed, 16.16 */
  int paddle;           /* the paddle's left edge */
  int score, high, lives, level;
} Game;

static int32_t vertical_speed(int level) {
  const int32_t s = RT_FIX(3.5) + (level - 1) * RT_FIX(0.5);
  return s < RT_FIX(6) ? s : RT_FIX(6);
}

static void start_level(Game *g) {
  g->rows = FIRST_ROWS + g->level - 1 < MAX_ROWS ? FIRST_ROWS + g->level - 1 : MAX_ROWS;
  memset(g->bricks, 0, sizeof g->bricks);
  for (int r = 0; r < g->rows; r++)
    for (int c = 0; c < COLUMNS; c++) g->bricks[r][c] = 1;
  g->bricks_left = g->rows * COLUMNS;
  g->mode = SERVE;
  g->timer = 0;
}

static void new_game(Game *g, int demo) {
  g->demo = demo;
  g->score = 0;
  g->lives = 3;
  g->level = 1;
  g->paused = 0;
  g->paddle = (RT_SCREEN_WIDTH - PADDLE_W) / 2;
  start_level(g);
}

static void to_title(Game *g) {
  if (g->paused) psg_Resume();
  g->paused = 0;
  g->demo = 0;
  g->mode = TITLE;
  g->timer = 0;
}

/* The ball on the paddle, waiting to be served. */
static void hold_ball(Game *g) {
  g->x = RT_FIX(g->paddle + (PADDLE_W - BALL) / 2);
  g->y = RT_FIX(PADDLE_Y - BALL);
}

static void serve(Game *g) {
  g->dy = -vertical_speed(g->level);
  /* To one side or the other by the kit's chance, which a replay repeats. */
  g->dx = g->dy / 2 * (rtk_Random(2) ? 1 : -1);
  g->mode = PLAY;
}

/* The brick under a point, or 0. */
static unsigned char *brick_at(Game *g, int px, int py) {
  if (py < BRICKS_TOP || px < 0 || px >= RT_SCREEN_WIDTH) return NULL;
  const int r = (py - BRICKS_TOP) / BRICK_H, c = px / BRICK_W;
  return r < g->rows && g->bricks[r][c] ? &g->bricks[r][c] : NULL;
}

/* Knocks out a brick that the ball's box overlaps; whether it did. */
static int hit_brick(Game *g) {
  const int left = RT_FIX_TO_INT(g->x), top = RT_FIX_TO_INT(g->y);
  const int corners[4][2] = {
      {left, top}, {left + BALL - 1, top}, {left, top + BALL - 1}, {left + BALL - 1, top + BALL - 1}};
  for (int i = 0; i < 4; i++) {
    unsigned char *b = brick_at(g, corners[i][0], corners[i][1]);
    if (!b) continue;
    *b = 0;
    g->bricks_left--;
    const int row = (corners[i][1] - BRICKS_TOP) / BRICK_H;
    g->score += (g->rows - row) * ROW_POINTS;
    if (g->score > g->high) g->high = g->score;
    rtk_PlayEffect(&rtk_Blip);
    return 1;
  }
  return 0;
}

/* Off the paddle: the further from its middle, the steeper to the side. */
static void bounce_off_paddle(Game *g) {
  const int offset = RT_FIX_TO_INT(g->x) + BALL / 2 - (g->paddle + PADDLE_W / 2);
  const int32_t speed = vertical_speed(g->level);
  g->dy = -speed;
  g->dx = (int32_t)((int64_t)speed * 3 / 2 * offset / (PADDLE_W / 2));
  rtk_PlayEffect(&kBounce);
}

/* Moves the ball a part of a frame's way, each axis on its own, so that it
 * turns back on the side it hit. */
static void move_ball(Game *g) {
  g->x += g->dx / SUBSTEPS;
  if (g->x < 0 || g->x > RT_FIX(RT_SCREEN_WIDTH - BALL)) {
    g->x = g->x < 0 ? 0 : RT_FIX(RT_SCREEN_WIDTH - BALL);
    g->dx = -g->dx;
  } else if (hit_brick(g)) {
    g->x -= g->dx / SUBSTEPS;
    g->dx = -g->dx;
  }
  const int32_t before = g->y;
  g->y += g->dy / SUBSTEPS;
  if (g->y < RT_FIX(FIELD_TOP)) {
    g->y = RT_FIX(FIELD_TOP);
    g->dy = -g->dy;
  } else if (hit_brick(g)) {
    g->y = before;
    g->dy = -g->dy;
  } else if (g->dy > 0 && before <= RT_FIX(PADDLE_Y - BALL) && g->y > RT_FIX(PADDLE_Y - BALL)) {
    /* It crossed the paddle's line: a hit if, a pixel further down, its box
     * would overlap the paddle's. */
    if (rtk_Overlap(RT_FIX_TO_INT(g->x), PADDLE_Y - BALL + 1, BALL, BALL, g->paddle, PADDLE_Y, PADDLE_W, PADDLE_H)) {
      g->y = RT_FIX(PADDLE_Y - BALL);
      bounce_off_paddle(g);
    }
  }
}

/* ---- The demo's player -------------------------------------------------------
 * It works out where the ball will come down, walls and all, and stands
 * so that the paddle's edge sends it to the lowest brick left nearest it. */

static int32_t landing_x(const Game *g) {
  if (g->dy <= 0) return g->x;
  const int64_t frames = (RT_FIX(PADDLE_Y - BALL) - (int64_t)g->y) / g->dy;
  const int64_t span = RT_FIX(RT_SCREEN_WIDTH - BALL);
  int64_t x = ((int64_t)g->x + frames * g->dx) % (2 * span);
  if (x < 0) x += 2 * span;
  return (int32_t)(x > span ? 2 * span - x : x);
}

static int demo_paddle_goal(const Game *g) {
  const int land = RT_FIX_TO_INT(landing_x(g)) + BALL / 2;
  if (g->dy <= 0) return land - PADDLE_W / 2;
  int target = -1, target_row = -1;
  for (int r = g->rows - 1; r >= 0 && target < 0; r--)
    for (int c = 0; c < COLUMNS; c++)
      if (g->bricks[r][c] && (target < 0 || abs(c * BRICK_W + BRICK_W / 2 - land) < abs(target - land))) {
        target = c * BRICK_W + BRICK_W / 2;
        target_row = r;
      }
  int offset = 0;
  if (target >= 0) {
    /* dx / dy = (target - land) / height, and dx = 3/2 dy offset / half. */
    const int height = PADDLE_Y - (BRICKS_TOP + target_row * BRICK_H + BRICK_H);
    offset = (target - land) * (PADDLE_W / 2) * 2 / 3 / (height > 0 ? height : 1);
    if (offset > PADDLE_W / 2 - 2) offset = PADDLE_W / 2 - 2;
    if (offset < -(PADDLE_W / 2 - 2)) offset = -(PADDLE_W / 2 - 2);
  }
  return land - offset - PADDLE_W / 2;
}

/* ---- A frame -------------------------------------------------------------------- */

static void move_paddle(Game *g) {
  int step = 0;
  if (g->demo) {
    const int goal = demo_paddle_goal(g) - g->paddle;
    step = goal > PADDLE_SPEED ? PADDLE_SPEED : goal < -PADDLE_SPEED ? -PADDLE_SPEED : goal;
  } else {
    if (rtk_KeyDown(RT_KEY_LEFT) || rtk_KeyDown(RT_KEY_Z)) step -= PADDLE_SPEED;
    if (rtk_KeyDown(RT_KEY_RIGHT) || rtk_KeyDown(RT_KEY_X)) step += PADDLE_SPEED;
  }
  g->paddle += step;
  if (g->paddle < 0) g->paddle = 0;
  if (g->paddle > RT_SCREEN_WIDTH - PADDLE_W) g->paddle = RT_SCREEN_WIDTH - PADDLE_W;
}

/* A key in the demo: Space plays, any other key goes to the title. */
static void leave_demo(Game *g) {
  const int key = rtk_AnyKeyPressed();
  if (!key || g->demo_for_ever) return;
  if (key == RT_KEY_SPACE) {
    new_game(g, 0);
  } else {
    to_title(g);
  }
}

static void update(Game *g) {
  g->timer++;
  if (g->mode == TITLE) {
    if (rtk_KeyPressed(RT_KEY_SPACE)) new_game(g, 0);
    else if (rtk_AnyKeyPressed()) g->timer = 0;
    else if (g->timer >= TITLE_IDLE) new_game(g, 1);
    return;
  }
  if (g->demo) {
    leave_demo(g);
    if (g->mode == TITLE || !g->demo) return;
  } else if (rtk_KeyPressed(RT_KEY_P) && (g->mode == SERVE || g->mode == PLAY)) {
    g->paused = !g->paused;
    if (g->paused) {
      psg_Pause();
    } else {
      psg_Resume();
    }
  }
  if (g->paused) return;
  switch (g->mode) {
    case SERVE:
      move_paddle(g);
      hold_ball(g);
      if ((!g->demo && rtk_KeyPressed(RT_KEY_SPACE)) || g->timer >= (g->demo ? DEMO_SERVE_WAIT : SERVE_WAIT)) serve(g);
      break;
    case PLAY:
      move_paddle(g);
      for (int i = 0; i < SUBSTEPS && g->mode == PLAY; i++) {
        move_ball(g);
        if (g->bricks_left == 0) {
          rtk_PlayEffect(&rtk_Jump);
          g->mode = LEVEL_DONE;
          g->timer = 0;
        } else if (g->y > RT_FIX(RT_SCREEN_HEIGHT)) {
          rtk_PlayEffect(&rtk_Explosion);
          g->mode = --g->lives > 0 ? SERVE : OVER;
          g->timer = 0;
        }
      }
      break;
    case LEVEL_DONE:
      if (g->timer >= BANNER_TIME) {
        g->level++;
        start_level(g);
      }
      break;
    case OVER:
      if (g->timer >= BANNER_TIME) {
        if (g->demo_for_ever) {
          new_game(g, 1);
        } else {
          to_title(g);
        }
      }
      break;
    case TITLE:
      break;
  }
}

static void centred(const char *text, int y, int scale, int colour) {
  rtk_DrawText(text, (RT_SCREEN_WIDTH - rtk_TextWidth(text, scale)) / 2, y, scale, colour);
}

static void draw_title(const Game *g) {
  rtk_ClearScreen(RT_BLACK);
  centred("BREAKOUT", 40, 5, YELLOW);
  char line[32];
  snprintf(line, sizeof line, "HIGH SCORE %d", g->high);
  centred(line, 100, 1, WHITE);
  if (g->timer / 25 % 2 == 0) centred("PRESS SPACE TO PLAY", 130, 2, WHITE);
  centred("LEFT / RIGHT OR Z / X: MOVE", 176, 1, GREY);
  centred("SPACE: SERVE   P: PAUSE   ESC: QUIT", 188, 1, GREY);
  for (int c = 0; c < COLUMNS; c++)
    rtk_FillRect(c * BRICK_W, 220, BRICK_W - 2, 6, RT_TINTED(8, kRowTints[c % MAX_ROWS]));
}

static void draw_game(const Game *g, const rtk_Sheet *sheet) {
  rtk_ClearScreen(RT_BLACK);
  rtk_FillRect(0, STATUS_H, RT_SCREEN_WIDTH, WALL_H, WALL);
  char line[32];
  snprintf(line, sizeof line, "SCORE %d", g->score);
  rtk_DrawText(line, 4, 4, 1, WHITE);
  snprintf(line, sizeof line, "LEVEL %d", g->level);
  centred(line, 4, 1, WHITE);
  for (int i = 0; i < g->lives; i++) rtk_DrawCell(sheet, HEART_CELL, RT_TINT_ROSE, RT_SCREEN_WIDTH - 12 - 10 * i, 5);
  for (int r = 0; r < g->rows; r++)
    for (int c = 0; c < COLUMNS; c++) {
      if (!g->bricks[r][c]) continue;
      rtk_DrawCell(sheet, BRICK_LEFT, kRowTints[r], c * BRICK_W, BRICKS_TOP + r * BRICK_H);
      rtk_DrawCell(sheet, BRICK_RIGHT, kRowTints[r], c * BRICK_W + CELL_W, BRICKS_TOP + r * BRICK_H);
    }
  rtk_DrawCell(sheet, PADDLE_LEFT, RT_TINT_SKY, g->paddle, PADDLE_Y);
  rtk_DrawCell(sheet, PADDLE_RIGHT, RT_TINT_SKY, g->paddle + CELL_W, PADDLE_Y);
  if (g->mode == SERVE || g->mode == PLAY)
    rtk_DrawCell(sheet, BALL_CELL, RT_TINT_GREY, RT_FIX_TO_INT(g->x), RT_FIX_TO_INT(g->y));
  if (g->mode == LEVEL_DONE) {
    snprintf(line, sizeof line, "LEVEL %d", g->level + 1);
    centred(line, 120, 3, YELLOW);
  }
  if (g->mode == OVER) centred("GAME OVER", 120, 3, YELLOW);
  if (g->paused) centred("PAUSED", 120, 3, WHITE);
  if (g->demo && g->timer / 25 % 2 == 0) centred("DEMO", 150, 2, GREY);
}

/* breakout.psg in the program's own folder, as argv[0] names it. */
static void default_music(const char *argv0, char *path, size_t size) {
  const char *slash = strrchr(argv0, '/');
  const int dir = slash ? (int)(slash - argv0 + 1) : 0;
  snprintf(path, size, "%.*sbreakout.psg", dir, argv0);
}

int main(int argc, char **argv) {
  Game game = {.mode = TITLE};
  char music[4096] = "";
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--demo")) {
      game.demo_for_ever = 1;
    } else if (argv[i][0] != '-' && !music[0]) {
      snprintf(music, sizeof music, "%s", argv[i]);
    } else {
      fputs("usage: breakout [--demo] [MUSIC.psg]\n", stderr);
      return 1;
    }
  }
  if (!music[0]) default_music(argv[0], music, sizeof music);
  if (!psg_OpenFile(music, 1)) {
    fprintf(stderr, "breakout: %s: cannot be opened, or not a PSG file\n", music);
    return 1;
  }
  if (!rt_Init()) {
    fprintf(stderr, "breakout: %s\n", rtSim_InitFailure());
    rt_Exit();
    return 1;
  }
  rtSim_SetWindowTitle("rtsim breakout");
  /* The pad's start button is the pause, as on a console; the rest of the
   * default map fits the game as it is. */
  rtSim_MapPadButton(RT_PAD_START, RT_KEY_P);
  rtk_Sheet *sheet = upload_sheet();
  if (!sheet) fputs("breakout: out of graphics memory\n", stderr);
  if (game.demo_for_ever) new_game(&game, 1);
  while (sheet && !rtSim_QuitWanted()) {
    rtk_PollKeys();
    if (rtk_KeyPressed(RT_KEY_ESC)) break;
    update(&game);
    if (game.mode == TITLE) {
      draw_title(&game);
    } else {
      draw_game(&game, sheet);
    }
    rtk_UpdateSound();
    rt_Flip();
  }
  psg_CloseFile();
  rtk_FreeSheet(sheet);
  rtk_Close();
  rt_Exit();
  return sheet ? 0 : 1;
}
END_OF_MAIN()
