/* A small game on the kit: a bat moved by the arrow keys catches a falling
 * ball, with a blip. The run's number, counted in the save slot, and the
 * line of the file greeting.txt (beside the program, or in the page) are on
 * the screen and printed. The keys held, from the keyboard, a gamepad or
 * the page's touch controls, are on the screen too, and printed whenever
 * they change ("keys: SPACE, LEFT"). A round lasts ROUND_FRAMES frames,
 * Enter pausing it and going on ("paused", "playing"), or until Esc or the
 * close button; then the best score so far is saved too. */
#include <stdio.h>
#include <string.h>

#include <rtsim/rtsim_kit.h>
#include <rtsim/rtsim_main.h>

enum { ROUND_FRAMES = 100, BAT_WIDTH = 40, BAT_Y = 220, BALL = 6 };

/* The names of the keys down at the last poll, in the matrix's order. */
static void held_keys(char *names, size_t size) {
  snprintf(names, size, "NONE");
  size_t used = 0;
  for (int row = 0; row < RT_KEY_ROWS; row++)
    for (int bit = 0; bit < 8; bit++) {
      const int key = row << 8 | 1 << bit;
      if (rtk_KeyDown(key) && used < size)
        used += snprintf(names + used, size - used, "%s%s", used ? ", " : "", rtk_KeyName(key));
    }
}

int main(void) {
  int runs = 0, best = 0, score = 0;
  if (rtk_LoadData("runs", &runs, sizeof runs) != sizeof runs) runs = 0;
  if (rtk_LoadData("best", &best, sizeof best) != sizeof best) best = 0;
  runs++;
  if (rtk_SaveData("runs", &runs, sizeof runs) != 0) puts("game: the run could not be saved");
  char greeting[64] = "NO FILE";
  FILE *file = fopen("greeting.txt", "r");
  if (file) {
    if (fgets(greeting, sizeof greeting, file)) greeting[strcspn(greeting, "\n")] = '\0';
    fclose(file);
  }
  printf("run %d, best %d: %s\n", runs, best, greeting);
  fflush(stdout);
  if (!rt_Init()) {
    fputs("game: no display mode could be opened\n", stderr);
    rt_Exit();
    return 1;
  }
  char line[32], keys[96] = "NONE", shown[sizeof keys] = "NONE";
  int bat = 140, x = 100, y = 0, paused = 0;
  for (int frame = 0; frame < ROUND_FRAMES && !rtSim_QuitWanted(); frame += !paused) {
    rtk_PollKeys();
    if (rtk_KeyDown(RT_KEY_ESC)) break;
    held_keys(keys, sizeof keys);
    if (strcmp(keys, shown) != 0) {
      printf("keys: %s\n", keys);
      strcpy(shown, keys);
    }
    if (rtk_KeyPressed(RT_KEY_ENTER)) {
      paused = !paused;
      puts(paused ? "paused" : "playing");
    }
    fflush(stdout);
    if (!paused) {
      if (rtk_KeyDown(RT_KEY_LEFT) && bat > 0) bat -= 4;
      if (rtk_KeyDown(RT_KEY_RIGHT) && bat < 320 - BAT_WIDTH) bat += 4;
      y += 3;
      if (y >= BAT_Y - BALL) {
        if (x + BALL > bat && x < bat + BAT_WIDTH) {
          score++;
          rtk_PlayEffect(&rtk_Blip);
        }
        x = (x * 7 + 61) % (320 - BALL);
        y = 0;
      }
    }
    rtk_ClearScreen(RT_BLACK);
    snprintf(line, sizeof line, "RUN %d  SCORE %d  BEST %d", runs, score, best);
    rtk_DrawText(line, 8, 8, 1, RT_TINTED(15, RT_TINT_GREY));
    rtk_DrawText(greeting, 8, 20, 1, RT_TINTED(12, RT_TINT_GREEN));
    rtk_DrawText(keys, 8, 32, 1, RT_TINTED(12, RT_TINT_GREY));
    rtk_FillRect(x, y, BALL, BALL, RT_TINTED(15, RT_TINT_ORANGE));
    rtk_FillRect(bat, BAT_Y, BAT_WIDTH, 4, RT_TINTED(10, RT_TINT_BLUE));
    if (paused) rtk_DrawText("PAUSED", (320 - rtk_TextWidth("PAUSED", 1)) / 2, 116, 1, RT_TINTED(15, RT_TINT_GREY));
    rtk_UpdateSound();
    rt_Flip();
  }
  if (score > best && rtk_SaveData("best", &score, sizeof score) != 0) puts("game: the score could not be saved");
  rtk_Close();
  rt_Exit();
  printf("game over, score %d\n", score);
  return 0;
}
END_OF_MAIN()
