/*
 * The benchmarks' SDL2 probe, for comparison with the library and a bare
 * Allegro loop; SDL is used here and nowhere else in the project.
 *   key     (the default) a tone and a white window while Space is down,
 *           silence and black while it is up: the audio callback plays the
 *           tone, the event loop redraws the window at once.
 *   moving  the CPU comparison: a 320 x 240 8-bit picture with a palette,
 *           changing wholly every frame, shown at 640 x 480 through SDL's
 *           software framebuffer (the window surface) at 50 frames a second:
 *           converted to the window's format at its own size, then scaled.
 * Prints "ready" and runs until the window is closed.
 */
#include <SDL.h>
#include <stdio.h>
#include <string.h>

#define HALF_PERIOD 22 /* samples: a 1 kHz square wave */
#define FRAMES 16

static SDL_atomic_t sounding;
static unsigned phase;

static void audio(void *data, Uint8 *stream, int bytes) {
  (void)data;
  Sint16 *out = (Sint16 *)stream;
  const int on = SDL_AtomicGet(&sounding);
  for (int i = 0; i < bytes / 2; ++i, ++phase) out[i] = on && (phase / HALF_PERIOD) % 2 ? 8192 : 0;
}

static void paint(SDL_Window *window, int white) {
  SDL_Surface *surface = SDL_GetWindowSurface(window);
  SDL_FillRect(surface, NULL,
               white ? SDL_MapRGB(surface->format, 255, 255, 255) : SDL_MapRGB(surface->format, 0, 0, 0));
  SDL_UpdateWindowSurface(window);
}

static int key_probe(SDL_Window *window) {
  SDL_AudioSpec want, have;
  SDL_zero(want);
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  want.callback = audio;
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(NULL, 0, &want, &have, 0);
  if (!device) {
    fprintf(stderr, "sdl_probe: %s\n", SDL_GetError());
    return 1;
  }
  SDL_PauseAudioDevice(device, 0);
  paint(window, 0);
  printf("ready\n");
  fflush(stdout);
  SDL_Event event;
  while (SDL_WaitEvent(&event)) {
    if (event.type == SDL_QUIT) break;
    if ((event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) && event.key.keysym.sym == SDLK_SPACE &&
        !event.key.repeat) {
      const int down = event.type == SDL_KEYDOWN;
      SDL_AtomicSet(&sounding, down);
      paint(window, down);
    }
  }
  SDL_CloseAudioDevice(device);
  return 0;
}

static int moving(SDL_Window *window) {
  SDL_Surface *picture = SDL_CreateRGBSurfaceWithFormat(0, 320, 240, 8, SDL_PIXELFORMAT_INDEX8);
  SDL_Color colours[256];
  for (int c = 0; c < 256; ++c) {
    colours[c].r = (Uint8)((c >> 4) * 17);
    colours[c].g = (Uint8)(((c >> 2) & 3) * 85);
    colours[c].b = (Uint8)((c & 3) * 85);
    colours[c].a = 255;
  }
  SDL_SetPaletteColors(picture->format->palette, colours, 0, 256);
  /* The 16 pictures made once, as a program holds its graphics ready: a
   * frame only copies one in, each pixel differing from the last frame's. */
  static Uint8 frames[FRAMES][240][320];
  for (int f = 0; f < FRAMES; ++f)
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) frames[f][y][x] = (Uint8)((y / 5) * 16 + x / 20 + f);
  printf("ready\n");
  fflush(stdout);
  SDL_Surface *converted = NULL;
  Uint32 next = SDL_GetTicks();
  for (int frame = 0;; ++frame) {
    SDL_Event event;
    while (SDL_PollEvent(&event))
      if (event.type == SDL_QUIT) return 0;
    SDL_LockSurface(picture);
    for (int y = 0; y < 240; ++y) memcpy((Uint8 *)picture->pixels + y * picture->pitch, frames[frame % FRAMES][y], 320);
    SDL_UnlockSurface(picture);
    /* SDL's fast paths: the palette's colours at the picture's size, then
     * the scaling between two surfaces of the window's format. */
    SDL_Surface *surface = SDL_GetWindowSurface(window);
    if (!converted) converted = SDL_CreateRGBSurfaceWithFormat(0, 320, 240, 32, surface->format->format);
    SDL_BlitSurface(picture, NULL, converted, NULL);
    SDL_BlitScaled(converted, NULL, surface, NULL);
    SDL_UpdateWindowSurface(window);
    next += 20;
    const Uint32 t = SDL_GetTicks();
    if ((Sint32)(next - t) > 0) SDL_Delay(next - t);
    else next = t;
  }
}

int main(int argc, char **argv) {
  const int move = argc > 1 && strcmp(argv[1], "moving") == 0;
  /* The window surface in plain memory, put in the window by X's shared
   * memory images: SDL's pure software framebuffer, not a GL renderer. */
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO | (move ? 0 : SDL_INIT_AUDIO)) != 0) {
    fprintf(stderr, "sdl_probe: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window *window = SDL_CreateWindow("sdl_probe", 0, 0, 640, 480, 0);
  if (!window) {
    fprintf(stderr, "sdl_probe: %s\n", SDL_GetError());
    return 1;
  }
  const int status = move ? moving(window) : key_probe(window);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return status;
}
