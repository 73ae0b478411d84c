/*
 * The soak's ear at the far end of the sound path: a JACK client with one
 * input port, "in", that records every frame the JACK server hands it, as
 * 32-bit float samples in the machine's order, into FILE, for as long as
 * it runs. What it records is what a listener hears: where ALSA's jack
 * plugin had nothing to give in a cycle (the program's driver fell behind)
 * the frames are the plugin's silence, exact zeros, which the stream of
 * a program on Allegro never plays (its silence is a level away from 0).
 *
 * The process callback only copies into a ring buffer; the main thread
 * writes the file. Frames the ring had no room for are counted, not lost
 * silently: they make the recording shorter than the time it ran.
 *
 * Prints "ready" once connected; on SIGTERM or SIGINT it writes what is
 * left and prints "recorded FRAMES dropped FRAMES xruns N".
 * usage: jack_recorder CLIENT_NAME FILE   (the server: JACK_DEFAULT_SERVER)
 */
#include <jack/jack.h>
#include <jack/ringbuffer.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* Eight seconds of frames at 44100 Hz: the writer is never that far behind. */
#define RING_BYTES (1u << 21)

static jack_client_t *client;
static jack_port_t *port;
static jack_ringbuffer_t *ring;
static atomic_ullong dropped;
static atomic_int xruns;
static volatile sig_atomic_t stop;

static int process(jack_nframes_t frames, void *arg) {
  (void)arg;
  const char *in = jack_port_get_buffer(port, frames);
  const size_t bytes = frames * sizeof(float);
  const size_t room = jack_ringbuffer_write_space(ring) / sizeof(float) * sizeof(float);
  const size_t taken = bytes < room ? bytes : room;
  jack_ringbuffer_write(ring, in, taken);
  if (taken < bytes) atomic_fetch_add(&dropped, (bytes - taken) / sizeof(float));
  return 0;
}

static int xrun(void *arg) {
  (void)arg;
  atomic_fetch_add(&xruns, 1);
  return 0;
}

static void onSignal(int s) {
  (void)s;
  stop = 1;
}

/* Writes what the ring holds; the number of frames written. */
static unsigned long long drain(FILE *out) {
  jack_ringbuffer_data_t parts[2];
  jack_ringbuffer_get_read_vector(ring, parts);
  size_t bytes = 0;
  for (int k = 0; k < 2; ++k) {
    if (parts[k].len) fwrite(parts[k].buf, 1, parts[k].len, out);
    bytes += parts[k].len;
  }
  jack_ringbuffer_read_advance(ring, bytes);
  return bytes / sizeof(float);
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fputs("usage: jack_recorder CLIENT_NAME FILE\n", stderr);
    return 2;
  }
  client = jack_client_open(argv[1], JackNoStartServer, NULL);
  if (!client) {
    fputs("jack_recorder: no JACK server\n", stderr);
    return 1;
  }
  FILE *out = fopen(argv[2], "wb");
  ring = jack_ringbuffer_create(RING_BYTES);
  port = jack_port_register(client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  jack_set_process_callback(client, process, NULL);
  jack_set_xrun_callback(client, xrun, NULL);
  if (!out || !ring || !port || jack_activate(client) != 0) {
    fputs(out ? "jack_recorder: cannot activate\n" : "jack_recorder: cannot open the file\n", stderr);
    if (out) fclose(out);
    jack_client_close(client);
    return 1;
  }
  signal(SIGTERM, onSignal);
  signal(SIGINT, onSignal);
  puts("ready");
  fflush(stdout);
  unsigned long long recorded = 0;
  while (!stop) {
    recorded += drain(out);
    usleep(20000);
  }
  jack_deactivate(client);
  recorded += drain(out);
  fclose(out);
  printf("recorded %llu dropped %llu xruns %d\n", recorded, (unsigned long long)atomic_load(&dropped),
         atomic_load(&xruns));
  jack_client_close(client);
  return 0;
}
