// Fuzz target: the public functions called in any order, start-up and
// shut-down among them, with arbitrary arguments, on the real Allegro in an
// X server (the fuzz test runs in one). Allegro's sound streams are a
// double, which counts every call on a stream that is not live, and rest a
// simulated timer, so that frames take no real time.
//
// Besides crashing, sanitizer reports and hangs, a run fails when:
// - a null or dead stream reaches Allegro, or a stream is made while the
//   library is shut down;
// - rt_Init while running changes the back buffers or returns another
//   result than the start-up did;
// - a graphic is made while the library is shut down;
// - the graphics budget and the live graphics disagree.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "graphics/graphics_private.h"
#include "runtime/runtime_private.h"
#include "sound/sound_private.h"
#include "tests/support/rest_double.h"
#include "tests/support/stream_double.h"

namespace {

constexpr int kSlots = 4;
constexpr int kMaxOps = 48;

// Reads the input a few bytes at a time; zeros once it is used up.
class Input {
 public:
  Input(const uint8_t *data, size_t size) : data_(data), left_(size) {}
  bool empty() const { return left_ == 0; }
  uint32_t take(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes && left_ > 0; ++i, --left_) v = v << 8 | *data_++;
    return v;
  }
  // A 16.16 value within +-128.0: scales and positions that keep a blit
  // to a bounded number of rows.
  int32_t fixed() { return static_cast<int32_t>(static_cast<int16_t>(take(2))) * 256; }

 private:
  const uint8_t *data_;
  size_t left_;
};

void require(bool ok, const char *what) {
  if (ok) return;
  std::fprintf(stderr, "lifecycle_fuzz: %s\n", what);
  std::abort();
}

rt_Graphic *slots[kSlots];
bool everStarted;

int32_t heldBytes() {
  int32_t held = 0;
  for (rt_Graphic *g : slots)
    if (g) held += g->cost;
  return held;
}

void upload(Input &in) {
  const int slot = in.take(1) % kSlots;
  const int w = 1 + in.take(1) % 40, h = 1 + in.take(1) % 40;
  const int mode = in.take(1) % 4, format = in.take(1) % 3;
  uint8_t pixels[40 * 40];
  for (uint8_t &p : pixels) p = static_cast<uint8_t>(in.take(1));
  rt_Graphic *g = rt_UploadGraphic(mode, pixels, format, w, h, in.take(1));
  require(g == nullptr || __rt_running, "a graphic was made while the library was shut down");
  if (!g) return;
  rt_FreeGraphic(slots[slot]);
  slots[slot] = g;
}

void blit(Input &in, bool masked) {
  rt_Graphic *g = slots[in.take(1) % kSlots];
  const int32_t variant = static_cast<int32_t>(in.take(1));
  const int32_t x = in.fixed() * 2, y = in.fixed() * 2, xscale = in.fixed(), yscale = in.fixed();
  const int32_t dx = in.fixed() / 16, dxscale = in.fixed() / 16;
  (masked ? rt_MaskedBlit : rt_Blit)(g, variant, x, y, xscale, yscale, dx, dxscale);
}

void init() {
  const bool wasRunning = __rt_running;
  BITMAP *const buffers[2] = {__rt_backbuf[0], __rt_backbuf[1]};
  const int before = __rt_initresult;
  const int result = rt_Init();
  if (wasRunning) {
    require(result == before, "rt_Init while running gave another result");
    require(__rt_backbuf[0] == buffers[0] && __rt_backbuf[1] == buffers[1],
            "rt_Init while running changed the buffers");
  }
  everStarted = everStarted || __rt_running;
}

void step(Input &in) {
  switch (in.take(1) % 16) {
    case 0:
      init();
      break;
    case 1:
      rt_Exit();
      break;
    case 2:
      rt_Flip();
      break;
    case 3:
      rt_WaitCycles(static_cast<int>(in.take(3)));
      break;
    case 4:
      rt_WaitEvent(static_cast<int>(in.take(1)) - 1);
      break;
    case 5:
      upload(in);
      break;
    case 6: {
      const int slot = in.take(1) % kSlots;
      rt_FreeGraphic(slots[slot]);
      slots[slot] = nullptr;
      break;
    }
    case 7:
      blit(in, false);
      break;
    case 8:
      blit(in, true);
      break;
    case 9: {
      static const uint16_t kPorts[] = {AY_SELECT_PORT, AY_DATA_PORT, AY_MARKER_PORT, 0x00FE};
      const uint16_t port = kPorts[in.take(1) % 4];
      ay_Write(port, static_cast<int>(in.take(1)));
      break;
    }
    case 10:
      ay_Read();
      break;
    case 11:
      rt_ReadKeyboard(static_cast<int>(static_cast<int8_t>(in.take(1))));
      break;
    case 12:
      streamdouble::buffersDue = in.take(1) % 8;
      break;
    case 13: {
      // Alt+Enter held over a frame boundary switches the display.
      key[KEY_ALT] = key[KEY_ENTER] = 1;
      rt_WaitEvent(RT_EVENT_FRAME);
      key[KEY_ALT] = key[KEY_ENTER] = 0;
      break;
    }
    case 14:
      psg_CloseFile();
      break;
    default:
      rtSim_SetWindowTitle("rtsim lifecycle fuzz");
      rtSim_QuitWanted();
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  restdouble::simulate();
  streamdouble::reset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in(data, size);
  for (int op = 0; op < kMaxOps && !in.empty(); ++op) {
    const bool running = __rt_running;
    const int streams = streamdouble::streamsAskedFor();
    step(in);
    require(streamdouble::badHandles == 0, "a null or dead stream reached Allegro");
    require(running || __rt_running || streamdouble::streamsAskedFor() == streams, "a stream was made while shut down");
    if (everStarted) require(__rt_freememory + heldBytes() == RT_GRAPHICS_MEMORY, "the budget lost count");
    restdouble::sleeps.clear();
  }
  // Graphics do not outlive the input; the library's state does.
  for (rt_Graphic *&g : slots) {
    rt_FreeGraphic(g);
    g = nullptr;
  }
  streamdouble::calls.clear();
  return 0;
}
