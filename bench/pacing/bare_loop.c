/*
 * The baseline for the CPU figure: a bare Allegro program that shows the
 * test card's 640 x 480 picture at the library's pace with Allegro's own
 * sleeps (a 250 Hz timer, one long rest a tick short of the frame, then
 * 1 ms steps), as a plain Allegro program waits, and nothing else. It runs
 * until the window is closed.
 */
#include <stdatomic.h>

#include <allegro.h>

static atomic_int ticks;
static volatile int quit;

static void tick(void) { atomic_fetch_add(&ticks, 1); }
static void close_button(void) { quit = 1; }

/* Studio-range YCbCr of a colour byte to a 6-bit RGB level. */
static int level(double v) { return v > 1 ? 63 : v < 0 ? 0 : (int)(v * 63); }

static void card_palette(PALETTE pal) {
  for (int c = 0; c < 256; c++) {
    double y = (c >> 4) / 16.0, cb = 56.0 * ((c >> 2) & 3) - 112, cr = 56.0 * (c & 3) - 112;
    RGB *e = &pal[c ^ 0x0A];
    e->r = level(y + 1.402 / 224 * cr);
    e->g = level(y - 0.344136 / 224 * cb - 0.714136 / 224 * cr);
    e->b = level(y + 1.772 / 224 * cb);
  }
}

/* The colour byte of band k, column j of the test card. */
static int card_byte(int k, int j) {
  if (k < 16) return k * 16 + j;
  if (k < 32) return j * 16 + (k - 16);
  int v = k - 32;
  return (j & 12) * 16 + (v & 12) * 4 + (j & 2) * 4 + (v & 2) * 2 + (j & 1) * 2 + (v & 1);
}

int main(void) {
  if (allegro_init() != 0) return 1;
  install_keyboard();
  install_timer();
  if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 640, 480, 0, 0) != 0) return 1;
  PALETTE pal;
  /* cppcheck-suppress uninitvar ; card_palette fills the palette (an array type) */
  card_palette(pal);
  set_palette(pal);
  set_close_button_callback(close_button);
  BITMAP *card = create_bitmap(320, 240);
  for (int y = 0; y < 240; y++)
    for (int x = 0; x < 320; x++) card->line[y][x] = card_byte(y / 5, x / 20) ^ 0x0A;
  install_int_ex(tick, BPS_TO_TIMER(250));
  while (!quit) {
    int t = atomic_load(&ticks);
    if (t < 5) {
      if (5 - t > 1) rest((5 - t) * 4 - 4);
      while (atomic_load(&ticks) < 5) rest(1);
      atomic_fetch_sub(&ticks, 5);
    } else {
      atomic_store(&ticks, 0);
    }
    stretch_blit(card, screen, 0, 0, 320, 240, 0, 0, 640, 480);
  }
  destroy_bitmap(card);
  return 0;
}
END_OF_MAIN()
