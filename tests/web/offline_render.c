/*
 * The offline mode's samples of a PSG file, for the browser's sound test:
 * the library started offline, the file played looped from its start one
 * frame at a time (as rtsim-play plays a single file), each frame's samples
 * pulled once its time is charged, written raw (unsigned 16-bit, the
 * machine's own order) into OUT. Built by the web build and run in Node,
 * so that it is the same build of the library as the pages'.
 *
 * usage: node offline_render.js FILE.psg OUT FRAMES
 */
#include <stdio.h>
#include <stdlib.h>

#include <rtsim/rtsim.h>
#include <rtsim/rtsim_main.h>

enum { CHUNK = 4096 };

int main(int argc, char **argv) {
  if (argc != 4) {
    fputs("usage: node offline_render.js FILE.psg OUT FRAMES\n", stderr);
    return 2;
  }
  const long frames = strtol(argv[3], NULL, 10);
  FILE *out = fopen(argv[2], "wb");
  if (!out || frames <= 0 || !rtSim_InitOffline() || !psg_OpenFile(argv[1], -1)) {
    fprintf(stderr, "offline_render: cannot render %s into %s\n", argv[1], argv[2]);
    return 1;
  }
  uint16_t samples[CHUNK];
  for (long f = 0; f < frames; f++) {
    psg_Update();
    rt_WaitEvent(RT_EVENT_FRAME);
    int n;
    while ((n = rtSim_RenderSamples(samples, CHUNK)) > 0) fwrite(samples, sizeof samples[0], (size_t)n, out);
  }
  psg_CloseFile();
  rt_Exit();
  return fclose(out) == 0 ? 0 : 1;
}
END_OF_MAIN()
