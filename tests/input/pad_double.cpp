/*
 * Makes a temporary directory of FIFOs, registers each with the ioctl double and writes js_event
 * records into them. A successful plug must come first: it fills the state that the other calls
 * share and sets padCount last, so events are refused until every pad is ready.
 */
#include "tests/input/pad_double.h"

#include <fcntl.h>
#include <linux/joystick.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/platform.h"
#include "tests/support/pad_ioctl.h"

namespace {

constexpr int kMostPads = 4;

struct Pad {
  int reader;  // the test's own read end, which keeps the FIFO open for writes
  int writer;
};

Pad pads[kMostPads];
int padCount;
std::string folder;

// The FIFOs' names go with the process; the driver holds them open.
void removeNames() {
  // For a pad already unplugged this unlink fails, which is ignored; rmdir follows because it
  // needs an empty directory.
  for (int i = 0; i < padCount; ++i) unlink((folder + "/js" + std::to_string(i)).c_str());
  rmdir(folder.c_str());
}

void send(int pad, uint8_t type, int number, int value) {
  ASSERT_LT(pad, padCount);
  js_event e{};
  e.value = static_cast<int16_t>(value);
  e.type = type;
  e.number = static_cast<uint8_t>(number);
  // A js_event's 8 bytes are below PIPE_BUF, so they go in whole or not at all; a full FIFO fails
  // the test with EAGAIN instead of blocking.
  ASSERT_EQ(write(pads[pad].writer, &e, sizeof e), static_cast<ssize_t>(sizeof e)) << std::strerror(errno);
}

}  // namespace

namespace paddouble {

void plug(const int *axes, const int *buttons, int count) {
  ASSERT_EQ(padCount, 0) << "plugged once";
  ASSERT_LE(count, kMostPads);
  char made[] = "/tmp/rtsim-pads-XXXXXX";
  ASSERT_NE(mkdtemp(made), nullptr);
  folder = made;
  std::string settings = "[joystick]\n";
  for (int i = 0; i < count; ++i) {
    const std::string path = folder + "/js" + std::to_string(i);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
    Pad &p = pads[i];
    p.reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    // A non-blocking open for writing fails with ENXIO while the FIFO has no reader, so the reader
    // is opened first.
    p.writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(p.reader, 0);
    ASSERT_GE(p.writer, 0);
    ASSERT_EQ(padioctl_Answer(path.c_str(), axes[i], buttons[i]), 0);
    settings += "joystick_device_" + std::to_string(i) + " = " + path + "\n";
  }
  padCount = count;
  std::atexit(removeNames);
  override_config_data(settings.c_str(), static_cast<int>(settings.size()));
}

void button(int pad, int number, bool down) { send(pad, JS_EVENT_BUTTON, number, down ? 1 : 0); }

void axis(int pad, int number, int value) { send(pad, JS_EVENT_AXIS, number, value); }

// Both descriptors in pads stay open.
void unplug(int pad) { ASSERT_EQ(unlink((folder + "/js" + std::to_string(pad)).c_str()), 0); }

}  // namespace paddouble
