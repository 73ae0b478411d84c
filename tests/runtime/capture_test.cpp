// Screenshots and recordings with the real Allegro key array and back
// buffers, read back with libpng and giflib: F6 and F8 at frame
// boundaries, what the files hold (the palette's exact colours, each
// frame's rows and time), where they go, and the bad cases: a missing
// folder, a full disk (a file size limit), held and hammered keys, the
// 10-minute limit, rt_Exit during a recording.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "palette_reference.h"
#include "runtime/runtime_private.h"
#include "tests/support/allegro_fixture.h"

namespace {

namespace fs = std::filesystem;
constexpr int W = rt::kScreenWidth, H = rt::kScreenHeight;
using Picture = std::vector<uint8_t>;  // W x H palette indices

// What the window shows of palette index i, 8 bits a channel.
std::vector<uint8_t> shownColour(int index) {
  const palettetest::Levels &l = palettetest::kLevels[index ^ rt::kPaletteIndexOfColour0];
  auto eight = [](int v) { return static_cast<uint8_t>(v << 2 | v >> 4); };
  return {eight(l.r), eight(l.g), eight(l.b)};
}

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rttest::startAllegro();
    rttest::resetClock();
    ASSERT_TRUE(__rt_CreateBackBuffers());
    __rt_running = -1;
    dir = fs::temp_directory_path() / ("rtsim-capture-" + std::to_string(getpid()));
    fs::create_directories(dir);
    setenv("RTSIM_CAPTURE_DIR", dir.c_str(), 1);
  }
  void TearDown() override {
    __rt_EndCapture();
    __rt_running = 0;
    fs::remove_all(dir);
  }

  // The program's next picture: drawn into the buffer it draws into, then
  // flipped, which crosses a frame boundary (the one that shows the
  // picture before it) and presents it.
  void show(const Picture &p) {
    BITMAP *b = __rt_backbuf[__rt_bufptr];
    for (int y = 0; y < H; ++y) std::memcpy(b->line[y], &p[y * W], W);
    rt_Flip();
  }
  // A frame boundary with the capture keys as given.
  void boundary(bool f6, bool f8) {
    key[KEY_F6] = f6;
    key[KEY_F8] = f8;
    rt_WaitEvent(RT_EVENT_FRAME);
  }
  std::vector<fs::path> files(const std::string &extension) const {
    std::vector<fs::path> found;
    for (const auto &entry : fs::directory_iterator(dir))
      if (entry.path().extension() == extension) found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
  }
  fs::path dir;
};

Picture pattern(int seed) {
  Picture p(W * H);
  for (int i = 0; i < W * H; ++i) p[i] = static_cast<uint8_t>((i % W) + (i / W) * 7 + seed);
  return p;
}

// A PNG as 8-bit RGB, row by row; empty when it cannot be read.
std::vector<uint8_t> readPng(const fs::path &path, int *width, int *height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  *width = image.width;
  *height = image.height;
  return rgb;
}

std::vector<uint8_t> asShown(const Picture &p) {
  std::vector<uint8_t> rgb;
  for (uint8_t i : p) {
    const auto c = shownColour(i);
    rgb.insert(rgb.end(), c.begin(), c.end());
  }
  return rgb;
}

// A GIF's frames as giflib reads them: each one's rows and time, and the
// picture after it in the colours of the file's own colour table, 8-bit
// RGB as asShown gives a picture.
struct GifFrame {
  int left, top, width, height, centis;
  std::vector<uint8_t> after;
};
struct Gif {
  bool read = false;
  int width = 0, height = 0;
  std::vector<std::vector<uint8_t>> colours;
  std::vector<GifFrame> frames;
};

Gif readGif(const fs::path &path) {
  Gif g;
  int error = 0;
  GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return g;
  if (DGifSlurp(gif) == GIF_OK && gif->SColorMap) {
    g.read = true;
    g.width = gif->SWidth;
    g.height = gif->SHeight;
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
      const GifColorType &c = gif->SColorMap->Colors[i];
      g.colours.push_back({c.Red, c.Green, c.Blue});
    }
    Picture canvas(W * H);
    for (int n = 0; n < gif->ImageCount; ++n) {
      const SavedImage &image = gif->SavedImages[n];
      GraphicsControlBlock control{};
      DGifSavedExtensionToGCB(gif, n, &control);
      const GifImageDesc &d = image.ImageDesc;
      for (int y = 0; y < d.Height; ++y)
        for (int x = 0; x < d.Width; ++x) canvas[(d.Top + y) * W + d.Left + x] = image.RasterBits[y * d.Width + x];
      std::vector<uint8_t> rgb;
      for (uint8_t i : canvas) rgb.insert(rgb.end(), g.colours.at(i).begin(), g.colours.at(i).end());
      g.frames.push_back({d.Left, d.Top, d.Width, d.Height, control.DelayTime, rgb});
    }
  }
  DGifCloseFile(gif, &error);
  return g;
}

TEST_F(CaptureTest, SaveScreenshotHasTheShownPictureInExactColours) {
  Picture all(W * H);
  for (int i = 0; i < W * H; ++i) all[i] = static_cast<uint8_t>(i % 256 ^ i / W);
  show(all);
  show(pattern(3));  // drawn and presented after: the window shows it now
  const fs::path path = dir / "shot.png";
  ASSERT_EQ(rtSim_SaveScreenshot(path.c_str()), -1);
  int w = 0, h = 0;
  EXPECT_EQ(readPng(path, &w, &h), asShown(pattern(3)));
  EXPECT_EQ(w, W);
  EXPECT_EQ(h, H);
  show(all);
  ASSERT_EQ(rtSim_SaveScreenshot(path.c_str()), -1);  // replaced
  EXPECT_EQ(readPng(path, &w, &h), asShown(all)) << "every palette index in its exact colour";
}

TEST_F(CaptureTest, SaveScreenshotRefusesWhatItCannotDo) {
  EXPECT_EQ(rtSim_SaveScreenshot(nullptr), 0);
  EXPECT_EQ(rtSim_SaveScreenshot((dir / "missing" / "shot.png").c_str()), 0);
  EXPECT_FALSE(fs::exists(dir / "missing"));
  __rt_running = 0;
  EXPECT_EQ(rtSim_SaveScreenshot((dir / "shot.png").c_str()), 0);
  EXPECT_FALSE(fs::exists(dir / "shot.png"));
}

TEST_F(CaptureTest, F6SavesOncePerPressEvenWhenHammered) {
  show(pattern(1));
  testing::internal::CaptureStderr();
  boundary(true, false);
  boundary(true, false);  // held: no second screenshot
  boundary(true, false);
  EXPECT_EQ(files(".png").size(), 1u);
  // Still held, then released and pressed again at every other boundary,
  // as fast as presses can be seen: 9 more.
  for (int i = 0; i < 20; ++i) boundary(i % 2 == 0, false);
  const std::string said = testing::internal::GetCapturedStderr();
  const auto shots = files(".png");
  ASSERT_EQ(shots.size(), 10u) << said;
  for (const fs::path &shot : shots) {
    int w = 0, h = 0;
    EXPECT_EQ(readPng(shot, &w, &h), asShown(pattern(1))) << shot;
    EXPECT_NE(said.find("rtsim: screenshot saved as " + shot.string() + "\n"), std::string::npos) << said;
    EXPECT_EQ(shot.filename().string().rfind(program_invocation_short_name + std::string("-"), 0), 0u) << shot;
  }
}

TEST_F(CaptureTest, TheCaptureFolderIsChosenInOrder) {
  const fs::path home = dir / "home", pictures = dir / "pictures", named = dir / "named";
  fs::create_directories(home / ".config");
  fs::create_directories(pictures);
  fs::create_directories(named);
  struct Case {
    const char *name;
    const char *captureDir, *xdgPictures, *userDirs;
    fs::path expected;
  };
  const Case cases[] = {
      {"CaptureDirFirst", named.c_str(), pictures.c_str(), nullptr, named},
      {"XdgPicturesDir", nullptr, pictures.c_str(), nullptr, pictures},
      {"UserDirsFile", nullptr, nullptr, "XDG_PICTURES_DIR=\"$HOME/../pictures\"\n", pictures},
      {"UserDirsFolderMissing", nullptr, nullptr, "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", home},
      {"Home", nullptr, nullptr, nullptr, home},
  };
  show(pattern(2));
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.captureDir ? setenv("RTSIM_CAPTURE_DIR", c.captureDir, 1) : unsetenv("RTSIM_CAPTURE_DIR");
    c.xdgPictures ? setenv("XDG_PICTURES_DIR", c.xdgPictures, 1) : unsetenv("XDG_PICTURES_DIR");
    fs::remove(home / ".config" / "user-dirs.dirs");
    if (c.userDirs) {
      FILE *f = std::fopen((home / ".config" / "user-dirs.dirs").c_str(), "w");
      std::fputs(c.userDirs, f);
      std::fclose(f);
    }
    testing::internal::CaptureStderr();
    boundary(true, false);
    boundary(false, false);
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string kSaved = "rtsim: screenshot saved as ";
    ASSERT_EQ(said.rfind(kSaved, 0), 0u) << said;
    const fs::path shot = said.substr(kSaved.size(), said.find('\n') - kSaved.size());
    EXPECT_TRUE(fs::exists(shot)) << shot;
    EXPECT_EQ(fs::canonical(shot.parent_path()), fs::canonical(c.expected)) << said;
  }
}

TEST_F(CaptureTest, AMissingFolderIsALineAndNoFile) {
  setenv("RTSIM_CAPTURE_DIR", (dir / "missing").c_str(), 1);
  show(pattern(1));
  testing::internal::CaptureStderr();
  boundary(true, true);
  boundary(false, false);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("cannot save a screenshot as " + (dir / "missing").string()), std::string::npos) << said;
  EXPECT_NE(said.find("cannot record as "), std::string::npos) << said;
  EXPECT_NE(said.find("No such file or directory"), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(CaptureTest, ARecordingMergesStillFramesAndSendsChangedRows) {
  const Picture a = pattern(1);
  Picture b = a;
  for (int y = 10; y <= 20; ++y) b[y * W + 5 + y] ^= 0xFF;  // columns 15 to 25 of rows 10 to 20
  Picture c = b;
  c[239 * W + 319] ^= 1;  // the last pixel alone
  show(a);
  show(a);
  key[KEY_F8] = 1;  // at the next boundary: shows a
  show(a);
  key[KEY_F8] = 0;
  show(a);
  show(b);  // this boundary still shows a: 3 frames of it
  show(b);
  show(c);  // 2 frames of b
  show(c);
  key[KEY_F8] = 1;  // stops: 1 frame of c
  show(c);
  key[KEY_F8] = 0;
  const auto gifs = files(".gif");
  ASSERT_EQ(gifs.size(), 1u);
  const Gif g = readGif(gifs[0]);
  ASSERT_TRUE(g.read);
  EXPECT_EQ(g.width, W);
  EXPECT_EQ(g.height, H);
  // The palette's 256 colours, each once, in the file's own order.
  ASSERT_EQ(g.colours.size(), 256u);
  std::vector<std::vector<uint8_t>> palette;
  for (int i = 0; i < 256; ++i) palette.push_back(shownColour(i));
  std::vector<std::vector<uint8_t>> table = g.colours;
  std::sort(palette.begin(), palette.end());
  std::sort(table.begin(), table.end());
  EXPECT_EQ(table, palette);
  ASSERT_EQ(g.frames.size(), 3u);
  // left, top, width, height, time
  const int want[3][5] = {{0, 0, W, H, 6}, {15, 10, 11, 11, 4}, {319, 239, 1, 1, 2}};
  const Picture *pictures[3] = {&a, &b, &c};
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    const GifFrame &f = g.frames[n];
    EXPECT_EQ((std::vector<int>{f.left, f.top, f.width, f.height, f.centis}), (std::vector<int>(want[n], want[n] + 5)));
    EXPECT_TRUE(g.frames[n].after == asShown(*pictures[n])) << "every palette index in its exact colour";
  }
}

// Bands of runs as programs draw them (20 pixels a colour, 5 rows a band),
// every colour moved on by `step`: each picture differs from the one
// before in every pixel.
Picture bands(int step) {
  Picture p(W * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) p[y * W + x] = static_cast<uint8_t>((y / 5) * 16 + x / 20 + step);
  return p;
}

TEST_F(CaptureTest, PicturesThatChangeWholeEveryFrameDecodeBackExactly) {
  // The pictures recorded, one a frame boundary; the fourth repeats the
  // third, and the last changes one rectangle of it.
  Picture last = bands(2);
  for (int y = 100; y < 140; ++y)
    for (int x = 33; x < 290; ++x) last[y * W + x] = static_cast<uint8_t>(x * y);
  const std::vector<Picture> shown = {bands(0), bands(1), pattern(5), pattern(5), bands(2), last};
  show(shown[0]);
  key[KEY_F8] = 1;
  show(shown[1]);  // the boundary that starts the recording shows shown[0]
  key[KEY_F8] = 0;
  for (size_t n = 2; n < shown.size(); ++n) show(shown[n]);
  show(last);  // this boundary shows the last: one frame of it
  key[KEY_F8] = 1;
  show(last);  // stops
  key[KEY_F8] = 0;
  const Gif g = readGif(files(".gif").at(0));
  ASSERT_TRUE(g.read);
  // left, top, width, height, time, picture
  struct Want {
    int area[5];
    const Picture *picture;
  };
  const Want want[] = {{{0, 0, W, H, 2}, &shown[0]},
                       {{0, 0, W, H, 2}, &shown[1]},
                       {{0, 0, W, H, 4}, &shown[2]},
                       {{0, 0, W, H, 2}, &shown[4]},
                       {{33, 100, 257, 40, 2}, &last}};
  ASSERT_EQ(g.frames.size(), std::size(want));
  for (size_t n = 0; n < std::size(want); ++n) {
    SCOPED_TRACE(n);
    const GifFrame &f = g.frames[n];
    EXPECT_EQ((std::vector<int>{f.left, f.top, f.width, f.height, f.centis}),
              (std::vector<int>(want[n].area, want[n].area + 5)));
    EXPECT_TRUE(f.after == asShown(*want[n].picture));
  }
}

TEST_F(CaptureTest, HeldF8StartsOnceAndRtExitEndsTheRecording) {
  show(pattern(1));
  testing::internal::CaptureStderr();
  for (int i = 0; i < 5; ++i) boundary(false, true);  // held across five boundaries
  show(pattern(2));
  show(pattern(2));
  rt_Exit();
  const std::string said = testing::internal::GetCapturedStderr();
  const auto gifs = files(".gif");
  ASSERT_EQ(gifs.size(), 1u);
  EXPECT_NE(said.find("recording saved as " + gifs[0].string() + " (7 frames, 0.14 s) at the program's end"),
            std::string::npos)
      << said;
  const Gif g = readGif(gifs[0]);
  ASSERT_TRUE(g.read);
  ASSERT_EQ(g.frames.size(), 2u);
  EXPECT_EQ(g.frames[0].centis + g.frames[1].centis, 14);
  EXPECT_TRUE(g.frames[1].after == asShown(pattern(2)));
}

TEST_F(CaptureTest, AProgramEndingWithoutRtExitEndsItsRecording) {
  show(pattern(1));
  boundary(false, true);
  show(pattern(2));
  show(pattern(2));
  EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0),
              "recording saved as .* \\(3 frames, 0.06 s\\) at the program's end");
  // The child's exit ended its recording; this process's is still going.
  const Gif g = readGif(files(".gif").at(0));
  ASSERT_TRUE(g.read);
  ASSERT_EQ(g.frames.size(), 2u);
  EXPECT_TRUE(g.frames[1].after == asShown(pattern(2)));
}

TEST_F(CaptureTest, ARecordingStopsByItselfAfterTenMinutes) {
  show(pattern(1));
  testing::internal::CaptureStderr();
  boundary(false, true);
  key[KEY_F8] = 0;
  // 11 minutes of frames, 1000 in each charge.
  for (int i = 0; i < 33; ++i) rt_WaitCycles(1000 * RT_CYCLES_PER_FRAME);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("(30000 frames, 600.00 s), its longest, 10 minutes"), std::string::npos) << said;
  const Gif g = readGif(files(".gif").at(0));
  ASSERT_TRUE(g.read);
  ASSERT_EQ(g.frames.size(), 1u);
  EXPECT_EQ(g.frames[0].centis, 60000);
}

TEST_F(CaptureTest, AFullDiskLeavesAGifOfItsWholeFrames) {
  signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
  const rlimit limit{20000, RLIM_INFINITY};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  show(pattern(0));
  testing::internal::CaptureStderr();
  boundary(false, true);
  key[KEY_F8] = 0;
  // Noise compresses badly: a few frames fill the limit.
  Picture noise(W * H);
  uint32_t state = 1;
  for (int n = 0; n < 10; ++n) {
    for (uint8_t &p : noise) p = static_cast<uint8_t>((state = state * 1103515245 + 12345) >> 24);
    show(noise);
  }
  const std::string said = testing::internal::GetCapturedStderr();
  const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
  setrlimit(RLIMIT_FSIZE, &none);
  EXPECT_NE(said.find("stopped: File too large; the GIF holds its frames up to there"), std::string::npos) << said;
  const auto gifs = files(".gif");
  ASSERT_GE(gifs.size(), 1u);
  const Gif g = readGif(gifs[0]);
  ASSERT_TRUE(g.read) << "the cut file is a GIF";
  ASSERT_EQ(g.frames.size(), 1u) << "the first frame, whole; the noise that did not fit, gone";
  EXPECT_LE(fs::file_size(gifs[0]), 20000u);
  EXPECT_TRUE(g.frames[0].after == asShown(pattern(0)));
}

}  // namespace
