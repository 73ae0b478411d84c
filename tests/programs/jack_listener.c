/*
 * The latency measurements' ear: a JACK client with one input port, "in",
 * that prints the time at which each sound starts, on CLOCK_MONOTONIC, the
 * clock on which the benchmark stamps its key presses. A sound starts at
 * the first frame that steps by more than THRESHOLD after at least QUIET_MS
 * without such a step: the probes' tones are square waves, and their
 * silence is a steady level (Allegro's mix of a silent voice is not 0).
 *
 * With --ignore-zero, steps to or from exactly 0 are not counted: a probe
 * on Allegro never plays 0 (its silence is a steady level away from it),
 * so a 0 there is a gap that the device's underrun left, not its sound.
 *
 * Prints "ready" once connected, then "onset SECONDS" for each start.
 * usage: jack_listener CLIENT_NAME [--ignore-zero]   (the server: JACK_DEFAULT_SERVER)
 */
#include <jack/jack.h>
#include <math.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define THRESHOLD 0.02f
#define QUIET_MS 30
#define MAX_ONSETS 4096

static jack_client_t *client;
static jack_port_t *port;
static float previous;
static uint64_t quietFrames;
static uint64_t quietNeeded;
static jack_time_t onsets[MAX_ONSETS];
static atomic_int onsetCount;
static volatile sig_atomic_t stop;
static int ignoreZero;

static int process(jack_nframes_t frames, void *arg) {
  (void)arg;
  const float *in = jack_port_get_buffer(port, frames);
  const jack_nframes_t first = jack_last_frame_time(client);
  for (jack_nframes_t i = 0; i < frames; ++i) {
    const int gap = ignoreZero && (in[i] == 0.0f || previous == 0.0f);
    const int stepped = !gap && fabsf(in[i] - previous) > THRESHOLD;
    if (!ignoreZero || in[i] != 0.0f) previous = in[i];
    if (!stepped) {
      ++quietFrames;
      continue;
    }
    if (quietFrames >= quietNeeded) {
      const int n = atomic_load(&onsetCount);
      if (n < MAX_ONSETS) {
        onsets[n] = jack_frames_to_time(client, first + i);
        atomic_store(&onsetCount, n + 1);
      }
    }
    quietFrames = 0;
  }
  return 0;
}

static double monotonic(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

static void onSignal(int s) {
  (void)s;
  stop = 1;
}

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && strcmp(argv[2], "--ignore-zero") != 0)) {
    fputs("usage: jack_listener CLIENT_NAME [--ignore-zero]\n", stderr);
    return 2;
  }
  ignoreZero = argc == 3;
  client = jack_client_open(argv[1], JackNoStartServer, NULL);
  if (!client) {
    fputs("jack_listener: no JACK server\n", stderr);
    return 1;
  }
  quietNeeded = (uint64_t)jack_get_sample_rate(client) * QUIET_MS / 1000;
  port = jack_port_register(client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  jack_set_process_callback(client, process, NULL);
  if (!port || jack_activate(client) != 0) {
    fputs("jack_listener: cannot activate\n", stderr);
    return 1;
  }
  signal(SIGTERM, onSignal);
  signal(SIGINT, onSignal);
  /* JACK's clock to CLOCK_MONOTONIC: the offset between the two, taken
   * around one reading of JACK's. */
  const double before = monotonic();
  const jack_time_t jackNow = jack_get_time();
  const double offset = (before + monotonic()) / 2 - jackNow / 1e6;
  printf("ready %.6f\n", offset);
  fflush(stdout);
  int printed = 0;
  while (!stop) {
    for (const int n = atomic_load(&onsetCount); printed < n; ++printed)
      printf("onset %.6f\n", onsets[printed] / 1e6 + offset);
    fflush(stdout);
    usleep(2000);
  }
  jack_client_close(client);
  return 0;
}
