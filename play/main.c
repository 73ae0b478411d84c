/*
 * rtsim-play: plays a PSG music file on the emulated sound chip, looped,
 * one frame of the file a frame, and shows what the chip does: for each
 * channel its volume (or the envelope) as a bar, its tone period and its
 * mixer switches, then the noise and envelope settings. Esc or the
 * window's close button ends it.
 *
 * It is a program for the machine like any other: it reads the chip's
 * registers back through the ports and draws with the blitter.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "font.h"
#include "rtsim.h"

enum { SELECT_PORT = 0xFFFD };
enum { SIGNATURE_BYTES = 4 };
enum { ESC_ROW = 0, ESC_BIT = 0x02 };

/* Colour variants of colour mode 0, the tints of the bars; and the grey
 * levels of the text. */
enum { GREEN = 0, RED = 11, MAGENTA = 15, NEUTRAL = 10 };
enum { WHITE = 15, GREY = 5 };

static rt_Graphic *bright, *dim, *black;

static int refuse(const char *name, const char *why) {
  fprintf(stderr, "rtsim-play: %s: %s\n", name, why);
  return 0;
}

/* Checks the file before the library starts, so that a bad argument is
 * reported at once, with its cause, and no window opens. What is no regular
 * file (a FIFO, a device, a directory) is refused without being opened for
 * reading: a FIFO's open waits for a writer, a device's data may never end.
 * The open does not wait either, and what it opened is looked at again, in
 * case the path changed in between. */
static int check_file(const char *name) {
  struct stat st;
  if (stat(name, &st) == 0 && !S_ISREG(st.st_mode)) return refuse(name, "not a regular file");
  int fd = open(name, O_RDONLY | O_NONBLOCK);
  FILE *f = fd < 0 ? NULL : fdopen(fd, "rb");
  if (!f) {
    fprintf(stderr, "rtsim-play: %s: cannot open: %s\n", name, strerror(errno));
    if (fd >= 0) close(fd);
    return 0;
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    fclose(f);
    return refuse(name, "not a regular file");
  }
  /* The signature, and the first command after it. */
  unsigned char head[SIGNATURE_BYTES + 1];
  size_t got = fread(head, 1, sizeof head, f);
  int failed = ferror(f);
  int saved = errno;
  fclose(f);
  if (failed) {
    fprintf(stderr, "rtsim-play: %s: cannot read: %s\n", name, strerror(saved));
    return 0;
  }
  if (got < SIGNATURE_BYTES || memcmp(head, "PSG\x1A", SIGNATURE_BYTES) != 0) return refuse(name, "not a PSG file");
  if (got == SIGNATURE_BYTES) return refuse(name, "holds no music");
  return 1;
}

static rt_Graphic *block(unsigned char brightness) { return rt_UploadGraphic(0, &brightness, 1, 1, 1, 0); }

static void bar(rt_Graphic *g, int variant, int x, int y, int w, int h) {
  rt_Blit(g, variant, x << 16, y << 16, w << 16, h << 16, 0, 0);
}

static void hex(unsigned value, int digits, int x, int y, int scale, int variant) {
  char text[9];
  snprintf(text, sizeof text, "%0*X", digits, value);
  font_draw(text, x, y, scale, variant);
}

static void read_registers(unsigned char regs[16]) {
  for (int r = 0; r < 16; r++) {
    ay_Write(SELECT_PORT, r);
    regs[r] = ay_Read();
  }
}

/* One channel's rows: its name, the volume bar of 16 segments (magenta and
 * full when the envelope drives it), its tone period and mixer switches. */
static void draw_channel(const unsigned char regs[16], int channel, int top) {
  const char name[2] = {(char)('A' + channel), 0};
  const int volume = regs[8 + channel];
  const int envelope = volume & 0x10;
  font_draw(name, 8, top, 3, WHITE);
  for (int s = 0; s < 16; s++) {
    const int lit = envelope || s < (volume & 15);
    bar(lit ? bright : dim, envelope ? MAGENTA : s < 12 ? GREEN : RED, 40 + s * 17, top, 15, 12);
  }
  const unsigned period = regs[2 * channel] | (regs[2 * channel + 1] & 15) << 8;
  const int tone_on = !(regs[7] >> channel & 1), noise_on = !(regs[7] >> (channel + 3) & 1);
  font_draw("P", 40, top + 18, 2, WHITE);
  hex(period, 3, 56, top + 18, 2, WHITE);
  font_draw("T", 120, top + 18, 2, tone_on ? WHITE : GREY);
  font_draw("N", 140, top + 18, 2, noise_on ? WHITE : GREY);
}

static void draw(void) {
  unsigned char regs[16];
  read_registers(regs);
  bar(black, NEUTRAL, 0, 0, 320, 240);
  for (int c = 0; c < 3; c++) draw_channel(regs, c, 12 + c * 56);
  font_draw("N", 8, 186, 2, WHITE);
  hex(regs[6], 2, 24, 186, 2, WHITE);
  font_draw("M", 64, 186, 2, WHITE);
  hex(regs[7], 2, 80, 186, 2, WHITE);
  font_draw("E", 8, 210, 2, WHITE);
  hex(regs[11] | regs[12] << 8, 4, 24, 210, 2, WHITE);
  font_draw("S", 88, 210, 2, WHITE);
  hex(regs[13], 1, 104, 210, 2, WHITE);
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fputs("usage: rtsim-play FILE.psg\n", stderr);
    return 1;
  }
  if (!check_file(argv[1])) return 1;
  if (!rt_Init()) {
    fputs("rtsim-play: no display mode could be opened\n", stderr);
    rt_Exit();
    return 1;
  }
  int status = 0;
  bright = block(15);
  dim = block(3);
  black = block(0);
  if (!bright || !dim || !black || !font_upload()) {
    fputs("rtsim-play: out of graphics memory\n", stderr);
    status = 1;
  } else if (!psg_OpenFile(argv[1], 1)) {
    fprintf(stderr, "rtsim-play: %s: cannot be played\n", argv[1]);
    status = 1;
  } else {
    rtSim_SetWindowTitle("rtsim-play");
    while (!rtSim_QuitWanted() && (rt_ReadKeyboard(ESC_ROW) & ESC_BIT)) {
      psg_Update();
      draw();
      rt_Flip();
    }
    psg_CloseFile();
  }
  font_free();
  rt_FreeGraphic(black);
  rt_FreeGraphic(dim);
  rt_FreeGraphic(bright);
  rt_Exit();
  return status;
}
END_OF_MAIN()
