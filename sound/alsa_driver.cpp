/*
 * The library's own digital sound driver for Allegro, on ALSA. Allegro's
 * own ALSA driver mixes one fragment each time its background thread runs,
 * about every 10 ms, so that it keeps up only with fragments of 441 frames
 * or more and holds some 45 ms between a filled stream buffer and the
 * device. This one holds a device buffer of a few short periods and has a
 * thread of its own that sleeps until the device has room for a period
 * and then mixes, through Allegro's mixer, exactly the periods that the
 * device has room for. Everything above the driver stays Allegro's: the
 * audio stream, its buffers and the mixing of voices.
 *
 * The driver is put into Allegro's registry of drivers ahead of Allegro's
 * own, for DIGI_AUTODETECT to choose first; where it cannot open ALSA's
 * default device, detection gives way to the drivers after it. The user's
 * configuration can still choose either (`digi_card = RTSA` in
 * allegro.cfg, or `ALSA` for Allegro's own).
 *
 * Underruns and a suspended device are recovered from (snd_pcm_recover); a
 * device that fails for good, or that stops taking sound (its sound server
 * died), stops the mixing, so that the stream hands out no buffer any more
 * and the audio output's stall watch starts the sound system anew.
 *
 * Depends on alsa-lib, POSIX threads, Allegro's registry of Unix drivers
 * and its mixer (Allegro's internal headers).
 */
#include <alsa/asoundlib.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <ctime>

#include "sound/output_private.h"

// Allegro's own internal headers: its mixer and its registry of drivers.
#include <allegro/internal/aintern.h>
#include <allegro/platform/aintunix.h>

namespace {

constexpr int kDriverId = AL_ID('R', 'T', 'S', 'A');
constexpr char kDriverName[] = "rtsim ALSA";
constexpr char kThreadName[] = "rtsim sound";

// The device's buffer: periods of 256 frames (5.8 ms), three of them. The
// thread mixes a period as soon as one is free, so the device holds two
// to three periods ahead of what it plays: 12-17 ms. Two periods left no
// margin for a thread woken late on a busy machine.
constexpr snd_pcm_uframes_t kPeriodFrames = 256;
constexpr unsigned int kPeriods = 3;
constexpr unsigned int kChannels = 2;  // Allegro's mixer mixes stereo, as its own ALSA driver does
constexpr unsigned int kRate = AY_SAMPLE_RATE;
// The longest sleep of the thread: how soon it sees that it is to stop,
// and how long a device that stopped taking sound is waited on each time.
constexpr int kWaitMilliseconds = 50;

snd_pcm_t *device;
snd_pcm_uframes_t periodFrames;  // what the device agreed to
unsigned int devicePeriods;
bool signedSamples;  // the device takes signed 16-bit samples, not unsigned ones
// One period of mixed frames; the largest period that the device is
// allowed to choose.
constexpr snd_pcm_uframes_t kLargestPeriod = 8 * kPeriodFrames;
uint16_t period[kLargestPeriod * kChannels];

pthread_t mixer;
std::atomic<bool> mixing;

DIGI_DRIVER driver;

void closeDevice() {
  if (!device) return;
  snd_pcm_close(device);
  device = nullptr;
}

// Sets the device up: 16 bits (unsigned as Allegro's mixer makes them
// where the device takes them, so that no conversion is needed), two
// channels at 44100 Hz, the short periods, written by the thread; it
// starts once a period is written and wakes the thread when a period is
// free.
bool setUpDevice() {
  snd_pcm_hw_params_t *hw;
  snd_pcm_hw_params_alloca(&hw);
  if (snd_pcm_hw_params_any(device, hw) < 0) return false;
  if (snd_pcm_hw_params_set_access(device, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) return false;
  signedSamples = snd_pcm_hw_params_test_format(device, hw, SND_PCM_FORMAT_U16) < 0;
  if (snd_pcm_hw_params_set_format(device, hw, signedSamples ? SND_PCM_FORMAT_S16 : SND_PCM_FORMAT_U16) < 0)
    return false;
  if (snd_pcm_hw_params_set_channels(device, hw, kChannels) < 0) return false;
  unsigned int rate = kRate;
  if (snd_pcm_hw_params_set_rate(device, hw, rate, 0) < 0) return false;
  snd_pcm_uframes_t frames = kPeriodFrames;
  int direction = 0;
  if (snd_pcm_hw_params_set_period_size_near(device, hw, &frames, &direction) < 0) return false;
  unsigned int periods = kPeriods;
  if (snd_pcm_hw_params_set_periods_near(device, hw, &periods, &direction) < 0) return false;
  if (snd_pcm_hw_params(device, hw) < 0) return false;
  snd_pcm_hw_params_get_period_size(hw, &periodFrames, &direction);
  snd_pcm_hw_params_get_periods(hw, &devicePeriods, &direction);
  if (periodFrames == 0 || periodFrames > kLargestPeriod || devicePeriods < 2) return false;

  snd_pcm_sw_params_t *sw;
  snd_pcm_sw_params_alloca(&sw);
  if (snd_pcm_sw_params_current(device, sw) < 0) return false;
  if (snd_pcm_sw_params_set_avail_min(device, sw, periodFrames) < 0) return false;
  if (snd_pcm_sw_params_set_start_threshold(device, sw, periodFrames) < 0) return false;
  return snd_pcm_sw_params(device, sw) >= 0;
}

bool openDevice() {
  closeDevice();
  if (snd_pcm_open(&device, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
    device = nullptr;
    return false;
  }
  if (setUpDevice()) return true;
  closeDevice();
  return false;
}

// Mixes and writes the whole periods that the device has room for, at
// most a buffer of them. Says whether the device failed beyond recovery,
// and whether it held nothing at all.
enum class Fill { kFailed, kPartly, kWholeBuffer };

Fill fillDevice() {
  const snd_pcm_sframes_t room = snd_pcm_avail_update(device);
  if (room < 0) return snd_pcm_recover(device, static_cast<int>(room), 1) == 0 ? Fill::kPartly : Fill::kFailed;
  const snd_pcm_uframes_t periods = std::min<snd_pcm_uframes_t>(room / periodFrames, devicePeriods);
  for (snd_pcm_uframes_t done = 0; done < periods; ++done) {
    _mix_some_samples(reinterpret_cast<uintptr_t>(period), 0, signedSamples);
    snd_pcm_uframes_t written = 0;
    while (written < periodFrames) {
      const snd_pcm_sframes_t n = snd_pcm_writei(device, period + written * kChannels, periodFrames - written);
      if (n == -EAGAIN) return Fill::kPartly;  // the rest is dropped: the device took what it had room for
      if (n < 0) return snd_pcm_recover(device, static_cast<int>(n), 1) == 0 ? Fill::kPartly : Fill::kFailed;
      written += static_cast<snd_pcm_uframes_t>(n);
    }
  }
  return periods == devicePeriods ? Fill::kWholeBuffer : Fill::kPartly;
}

// The thread: sleeps until the device has room for a period (or the wait
// times out), then fills it. A device that failed for good stops it. A
// device that had room for its whole buffer plays, from then on, what was
// just written: the thread sleeps for all of it but a period before it
// looks again, which also paces a device that never holds anything (ALSA's
// null device, which would have the thread mix without end).
void *mix(void *) {
  const timespec wholeBuffer = {0, static_cast<long>((devicePeriods - 1) * periodFrames * 1000000000ull / kRate)};
  while (mixing.load()) {
    const Fill filled = fillDevice();
    if (filled == Fill::kFailed) break;
    if (filled == Fill::kWholeBuffer) {
      nanosleep(&wholeBuffer, nullptr);
      continue;
    }
    const int woken = snd_pcm_wait(device, kWaitMilliseconds);
    if (woken < 0 && snd_pcm_recover(device, woken, 1) < 0) break;
  }
  return nullptr;
}

int detect(int input) {
  if (input) return FALSE;
  // Kept open for the init that follows; a detect without one leaves it
  // to the next detect or the exit.
  return openDevice() ? TRUE : FALSE;
}

int init(int input, int voices) {
  if (input) return -1;
  if (!device && !openDevice()) return -1;
  driver.voices = voices;
  if (_mixer_init(static_cast<int>(periodFrames * kChannels), static_cast<int>(kRate), TRUE, TRUE, &driver.voices) !=
      0) {
    closeDevice();
    return -1;
  }
  mixing.store(true);
  if (pthread_create(&mixer, nullptr, mix, nullptr) != 0) {
    mixing.store(false);
    _mixer_exit();
    closeDevice();
    return -1;
  }
  // Named, so that a look at the process's threads shows which driver
  // plays.
  pthread_setname_np(mixer, kThreadName);
  return 0;
}

void exitDriver(int input) {
  if (input) return;
  if (mixing.exchange(false)) pthread_join(mixer, nullptr);
  _mixer_exit();
  closeDevice();
}

// What a stream's ring of buffers must cover, in frames: a stream makes
// its ring of two halves, each of as many of its buffers as this takes, and
// hands out a half once the mixer has moved into the other one. A period:
// halves of one 512-sample buffer each, the shortest ring that the thread,
// mixing a period ahead of the device, keeps fed.
int bufferSize() { return static_cast<int>(periodFrames); }

void describeDriver() {
  driver.id = kDriverId;
  driver.name = driver.desc = driver.ascii_name = kDriverName;
  driver.max_voices = MIXER_MAX_SFX;
  driver.def_voices = MIXER_DEF_SFX;
  driver.detect = detect;
  driver.init = init;
  driver.exit = exitDriver;
  driver.buffer_size = bufferSize;
  driver.init_voice = _mixer_init_voice;
  driver.release_voice = _mixer_release_voice;
  driver.start_voice = _mixer_start_voice;
  driver.stop_voice = _mixer_stop_voice;
  driver.loop_voice = _mixer_loop_voice;
  driver.get_position = _mixer_get_position;
  driver.set_position = _mixer_set_position;
  driver.get_volume = _mixer_get_volume;
  driver.set_volume = _mixer_set_volume;
  driver.ramp_volume = _mixer_ramp_volume;
  driver.stop_volume_ramp = _mixer_stop_volume_ramp;
  driver.get_frequency = _mixer_get_frequency;
  driver.set_frequency = _mixer_set_frequency;
  driver.sweep_frequency = _mixer_sweep_frequency;
  driver.stop_frequency_sweep = _mixer_stop_frequency_sweep;
  driver.get_pan = _mixer_get_pan;
  driver.set_pan = _mixer_set_pan;
  driver.sweep_pan = _mixer_sweep_pan;
  driver.stop_pan_sweep = _mixer_stop_pan_sweep;
  driver.set_echo = _mixer_set_echo;
  driver.set_tremolo = _mixer_set_tremolo;
  driver.set_vibrato = _mixer_set_vibrato;
}

// Allegro empties its registry in allegro_exit, and a program may start
// the library again after rt_Exit: the driver is registered wherever the
// registry does not hold it.
bool registered() {
  for (const _DRIVER_INFO *entry = _unix_digi_driver_list; entry && entry->driver; ++entry)
    if (entry->driver == &driver) return true;
  return false;
}

}  // namespace

namespace ay {

void registerSoundDriver() {
  if (registered()) return;
  describeDriver();
  // For DIGI_AUTODETECT, and ahead of Allegro's own (a priority puts it
  // first in the registry): its short periods and halves of one stream
  // buffer take key to sound from some 70 ms to some 45 (see docs/sound.md).
  _unix_register_digi_driver(kDriverId, &driver, TRUE, 1);
}

bool libraryDriverPlays() { return digi_driver == &driver; }

}  // namespace ay
