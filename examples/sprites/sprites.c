/*
 * sprites: a fish swims over a tiled background. The arrow keys move it,
 * it turns to face the way it swims (a mirrored blit), Z and X make it
 * smaller and larger (a scaled blit), and the water shows through it
 * around its outline (a masked blit). Esc or the window's close button
 * ends it.
 *
 * The back buffers are never cleared, so every frame draws the whole
 * background again before the fish: that covers the fish's old place,
 * which would otherwise stay behind as a trail.
 */
#include <stdio.h>

#include <rtsim/rtsim.h>
#include <rtsim/rtsim_main.h>

enum { TILE = 16, MAP_COLUMNS = RT_SCREEN_WIDTH / TILE, MAP_ROWS = RT_SCREEN_HEIGHT / TILE };
enum { FISH = 16, KEY = 0 };

/* Colour mode RT_MODE_LUMINANCE: a pixel value is a brightness (0 to 15)
 * and the variant drawn is the tint, the low nibble of the colour byte. */
enum {
  WATER_TINT = RT_COLOUR(0, 3, 2), /* blue */
  ROCK_TINT = RT_COLOUR(0, 1, 3),  /* red-brown */
  FISH_TINT = RT_COLOUR(0, 0, 3)   /* orange */
};

/* Pixel values in hex, '.' for 0; the fish's 0 is its key, left transparent. */
static const char *const kFish[FISH] = {
    "................", "................", "................", ".......66666....",
    ".....669999966..", "6...69999999996.", "66.6999999911996", "696699999991F996",
    "6966CCCCCCCCCCC6", "66.6CCCCCCCCCC6.", "6...6CCCCCCCC6..", ".....66CCCCC66..",
    ".......66666....", "................", "................", "................",
};
static const char *const kWater[TILE] = {
    "3333333333333333", "3333333333333333", "3355333333333333", "3533553333333333",
    "3333335533333333", "3333333333333333", "3333333333333333", "3333333333333333",
    "3333333333355333", "3333333333533553", "5333333333333335", "3333333333333333",
    "3333333333333333", "3333333333333333", "3333333333333333", "3333333333333333",
};
static const char *const kRock[TILE] = {
    "9999999299999992", "7777777277777772", "7777777277777772", "2222222222222222",
    "9992999999929999", "7772777777727777", "7772777777727777", "2222222222222222",
    "9999999299999992", "7777777277777772", "7777777277777772", "2222222222222222",
    "9992999999929999", "7772777777727777", "7772777777727777", "2222222222222222",
};
/* '#' rock, '.' water. */
static const char *const kMap[MAP_ROWS] = {
    "####################", "#..................#", "#..................#", "#.....##...........#",
    "#.....##........#..#", "#...............##.#", "#..................#", "#..................#",
    "#..................#", "#...##.............#", "#...##.......##....#", "#............##....#",
    "#..................#", "#..................#", "####################",
};

static const int32_t kSpeed = RT_FIX(1.5); /* screen pixels a frame */
static const int32_t kScaleStep = RT_FIX(0.5), kSmallest = RT_FIX(1), kLargest = RT_FIX(4);

static rt_Graphic *upload(const char *const art[], int side) {
  uint8_t pixels[TILE * TILE];
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++) {
      const char c = art[y][x];
      pixels[y * side + x] = (uint8_t)(c == '.' ? 0 : c <= '9' ? c - '0' : c - 'A' + 10);
    }
  return rt_UploadGraphic(RT_MODE_LUMINANCE, pixels, RT_FORMAT_BYTE, side, side, KEY);
}

/* 300 tile blits, each RT_BLIT_COST(16, 16) = 521 cycles: 37 % of a frame. */
static void draw_background(rt_Graphic *water, rt_Graphic *rock) {
  for (int row = 0; row < MAP_ROWS; row++)
    for (int col = 0; col < MAP_COLUMNS; col++) {
      const int is_rock = kMap[row][col] == '#';
      rt_Blit(is_rock ? rock : water, is_rock ? ROCK_TINT : WATER_TINT, RT_FIX(col * TILE), RT_FIX(row * TILE),
              RT_FIX(1), RT_FIX(1), 0, 0);
    }
}

struct fish {
  int32_t x, y;  /* top-left corner, 16.16 screen pixels */
  int32_t scale; /* 16.16 screen pixels per fish pixel */
  int facing_left;
};

static int32_t clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

static void swim(struct fish *f) {
  if (RT_KEY_DOWN(RT_KEY_LEFT)) f->x -= kSpeed, f->facing_left = 1;
  if (RT_KEY_DOWN(RT_KEY_RIGHT)) f->x += kSpeed, f->facing_left = 0;
  if (RT_KEY_DOWN(RT_KEY_UP)) f->y -= kSpeed;
  if (RT_KEY_DOWN(RT_KEY_DOWN)) f->y += kSpeed;
  const int32_t size = FISH * f->scale;
  f->x = clamp(f->x, 0, RT_FIX(RT_SCREEN_WIDTH) - size);
  f->y = clamp(f->y, 0, RT_FIX(RT_SCREEN_HEIGHT) - size);
}

/* Z and X change the size once per press: a key counts when it goes down. */
static void resize(struct fish *f, int *held) {
  const int smaller = RT_KEY_DOWN(RT_KEY_Z), larger = RT_KEY_DOWN(RT_KEY_X);
  if (smaller && !(*held & 1)) f->scale = clamp(f->scale - kScaleStep, kSmallest, kLargest);
  if (larger && !(*held & 2)) f->scale = clamp(f->scale + kScaleStep, kSmallest, kLargest);
  *held = smaller | larger << 1;
}

/* A negative xscale mirrors, and x is then the right edge: the fish turns
 * in its place. */
static void draw_fish(rt_Graphic *g, const struct fish *f) {
  const int32_t x = f->facing_left ? f->x + FISH * f->scale : f->x;
  const int32_t xscale = f->facing_left ? -f->scale : f->scale;
  rt_MaskedBlit(g, FISH_TINT, x, f->y, xscale, f->scale, 0, 0);
}

int main(void) {
  if (!rt_Init()) {
    fprintf(stderr, "sprites: %s\n", rtSim_InitFailure());
    rt_Exit();
    return 1;
  }
  rt_Graphic *water = upload(kWater, TILE), *rock = upload(kRock, TILE), *fish = upload(kFish, FISH);
  int status = 0;
  if (!water || !rock || !fish) {
    fputs("sprites: out of graphics memory\n", stderr);
    status = 1;
  } else {
    rtSim_SetWindowTitle("rtsim sprites");
    struct fish f = {RT_FIX(144), RT_FIX(104), RT_FIX(2), 0};
    int held = 0;
    while (!rtSim_QuitWanted() && !RT_KEY_DOWN(RT_KEY_ESC)) {
      swim(&f);
      resize(&f, &held);
      draw_background(water, rock);
      draw_fish(fish, &f);
      rt_Flip();
    }
  }
  rt_FreeGraphic(fish);
  rt_FreeGraphic(rock);
  rt_FreeGraphic(water);
  rt_Exit();
  return status;
}
END_OF_MAIN()
