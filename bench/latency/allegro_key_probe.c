/*
 * The latency benchmark's bare Allegro probe: the same behaviour as the
 * probe on the library (a tone and a white window while Space is down,
 * silence and black while it is up) written straight on Allegro 4, in the
 * way a plain Allegro game loop does it: every frame reads the key, draws
 * and shows the picture, then waits for the frame's time on a 250 Hz
 * timer, filling the audio stream's buffers whenever it has one ready,
 * during the wait too. Prints "ready" and runs until the window is closed.
 */
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>

#include <allegro.h>

#define BUFFER 512
#define HALF_PERIOD 22 /* samples: a 1 kHz square wave */

static atomic_int ticks;
static volatile int quit;
static int sounding;
static unsigned phase;

static void tick(void) { atomic_fetch_add(&ticks, 1); }
static void close_button(void) { quit = 1; }

static void fill(AUDIOSTREAM *stream) {
  uint16_t *buffer;
  while (stream && (buffer = get_audio_stream_buffer(stream))) {
    for (int i = 0; i < BUFFER; ++i, ++phase) buffer[i] = sounding && (phase / HALF_PERIOD) % 2 ? 16383 : 0;
    free_audio_stream_buffer(stream);
  }
}

int main(void) {
  if (allegro_init() != 0) return 1;
  install_keyboard();
  install_timer();
  if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 640, 480, 0, 0) != 0) return 1;
  set_palette(default_palette);
  set_close_button_callback(close_button);
  reserve_voices(1, 0);
  install_sound(DIGI_AUTODETECT, MIDI_NONE, NULL);
  AUDIOSTREAM *stream = play_audio_stream(BUFFER, 16, 0, 44100, 128, 128);
  install_int_ex(tick, BPS_TO_TIMER(250));
  clear_to_color(screen, makecol(0, 0, 0));
  printf("ready\n");
  fflush(stdout);
  while (!quit) {
    const int down = key[KEY_SPACE] != 0;
    if (down != sounding) {
      sounding = down;
      clear_to_color(screen, down ? makecol(255, 255, 255) : makecol(0, 0, 0));
    }
    fill(stream);
    while (atomic_load(&ticks) < 5) {
      rest(1);
      fill(stream);
    }
    atomic_fetch_sub(&ticks, 5);
  }
  if (stream) stop_audio_stream(stream);
  return 0;
}
END_OF_MAIN()
