/*
 * The desktop's capture files: a screenshot as a PNG of the picture's 256
 * colours (libpng), a recording as an animated GIF written frame by frame
 * through a buffer of its own (giflib), and the file for either in the
 * capture folder. A GIF whose writing fails (a full disk) is cut back to
 * its last whole frame and ended there, so that it stays a valid GIF.
 *
 * Depends on libpng's simplified writer, giflib's encoder and POSIX files.
 */
#include <errno.h>
#include <fcntl.h>
#include <gif_lib.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "runtime/capture.h"

namespace {

constexpr int kColours = 256;
constexpr int kBitsPerPixel = 8;
// Tried after the plain name when a file of that name exists (two
// captures in one second): NAME-2 up to this.
constexpr int kMostNamesAlike = 999;
constexpr size_t kPathBytes = 4096;

// The capture folder: $RTSIM_CAPTURE_DIR; else the XDG pictures folder
// ($XDG_PICTURES_DIR, or as the user's user-dirs.dirs names it) where it
// exists; else the home folder; else the current one. A folder set by
// RTSIM_CAPTURE_DIR is used as it is, missing or not: a capture there then
// fails with the reason, rather than going somewhere not asked for.
bool isFolder(const char *path) { return path && *path && access(path, W_OK | X_OK) == 0; }

// XDG_PICTURES_DIR="$HOME/Pictures" in ${XDG_CONFIG_HOME:-~/.config}/user-dirs.dirs.
bool userDirsPictures(const char *home, char *folder, size_t size) {
  char config[kPathBytes];
  const char *configHome = getenv("XDG_CONFIG_HOME");
  if (configHome && *configHome) {
    snprintf(config, sizeof config, "%s/user-dirs.dirs", configHome);
  } else {
    snprintf(config, sizeof config, "%s/.config/user-dirs.dirs", home);
  }
  FILE *file = fopen(config, "r");
  if (!file) return false;
  char line[kPathBytes];
  bool found = false;
  const char kKey[] = "XDG_PICTURES_DIR=\"";
  while (!found && fgets(line, sizeof line, file)) {
    if (strncmp(line, kKey, sizeof kKey - 1) != 0) continue;
    char *value = line + sizeof kKey - 1;
    char *quote = strchr(value, '"');
    if (!quote) break;
    *quote = '\0';
    if (strncmp(value, "$HOME", 5) == 0) {
      snprintf(folder, size, "%s%s", home, value + 5);
    } else {
      snprintf(folder, size, "%s", value);
    }
    found = true;
  }
  fclose(file);
  return found;
}

void captureFolder(char *folder, size_t size) {
  const char *chosen = getenv("RTSIM_CAPTURE_DIR");
  if (chosen && *chosen) {
    snprintf(folder, size, "%s", chosen);
    return;
  }
  const char *home = getenv("HOME");
  const char *pictures = getenv("XDG_PICTURES_DIR");
  if (isFolder(pictures)) {
    snprintf(folder, size, "%s", pictures);
  } else if (home && *home && userDirsPictures(home, folder, size) && isFolder(folder)) {
    return;
  } else if (isFolder(home)) {
    snprintf(folder, size, "%s", home);
  } else {
    snprintf(folder, size, ".");
  }
}

// ---- The GIF being recorded ------------------------------------------------

// The file's colour table holds the palette's colours in an order of its
// own: kGifIndex.of[i] is the GIF's index of palette index i. giflib's
// encoder finds each string it has seen in a hash table probed linearly,
// and the palette's indices are far from random (a graphic's colours in
// one variant lie side by side, its variants 16 apart), so in their own
// order they crowd the table into long runs: on a picture that changes
// whole every frame, about 6 probes a pixel. The same colours in shuffled
// order spread the table out (about 1.4 probes a pixel) and the encoder
// takes a third less time; the file is the same size, its pictures the
// same colours.
struct GifOrder {
  uint8_t of[kColours];
};

// Fisher and Yates' shuffle, drawn from a fixed linear congruential
// sequence: the same order in every file.
constexpr GifOrder shuffledOrder() {
  GifOrder order{};
  for (int i = 0; i < kColours; ++i) order.of[i] = static_cast<uint8_t>(i);
  uint32_t state = 1;
  for (int i = kColours - 1; i > 0; --i) {
    state = state * 1664525u + 1013904223u;
    const int j = static_cast<int>((state >> 16) % static_cast<uint32_t>(i + 1));
    const uint8_t swapped = order.of[i];
    order.of[i] = order.of[j];
    order.of[j] = swapped;
  }
  return order;
}

constexpr GifOrder kGifIndex = shuffledOrder();

GifFileType *gif;
int gifFd = -1;
// giflib's output, gathered and written at the end of each frame (and
// whenever the buffer fills): a frame's hundred or so blocks cost one write.
unsigned char outBuffer[1 << 16];
size_t outUsed;
off_t fileBytes;   // written to the file so far
off_t wholeBytes;  // the end of the last whole frame (or of the header)
bool writeFailed;
int writeErrno;

bool flushOut() {
  size_t done = 0;
  while (!writeFailed && done < outUsed) {
    const ssize_t n = write(gifFd, outBuffer + done, outUsed - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      writeFailed = true;
      writeErrno = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
    fileBytes += n;
  }
  outUsed = 0;
  return !writeFailed;
}

// giflib hands over one data block (at most 256 bytes) at a time.
int output(GifFileType *, const GifByteType *bytes, int length) {
  int done = 0;
  while (done < length) {
    if (writeFailed || (outUsed == sizeof outBuffer && !flushOut())) return done;
    const size_t room = sizeof outBuffer - outUsed;
    const size_t part = static_cast<size_t>(length - done) < room ? static_cast<size_t>(length - done) : room;
    memcpy(outBuffer + outUsed, bytes + done, part);
    outUsed += part;
    done += static_cast<int>(part);
  }
  return length;
}

// A file whose writing failed is cut back to its last whole frame, with
// the GIF's trailer after it, and closed. When even that fails nothing
// more can be done for it; the reason given stays the first one.
void cutBackAndClose() {
  const unsigned char trailer = ';';
  [[maybe_unused]] const bool ended = ftruncate(gifFd, wholeBytes) == 0 && pwrite(gifFd, &trailer, 1, wholeBytes) == 1;
  close(gifFd);
  gifFd = -1;
}

void endCutShort() {
  int ignored;
  EGifCloseFile(gif, &ignored);  // frees the encoder; its trailer goes nowhere
  gif = nullptr;
  cutBackAndClose();
}

bool failed(const char **why) {
  *why = strerror(writeFailed ? writeErrno : ENOMEM);
  endCutShort();
  return false;
}

// The end of a whole frame, or of the header: written out, and the place
// a failure later cuts back to.
bool wholeAt(const char **why) {
  if (!flushOut()) return failed(why);
  wholeBytes = fileBytes;
  return true;
}

}  // namespace

namespace rt {

int CreateCaptureFile(const char *extension, char *path, size_t size) {
  char folder[kPathBytes];
  captureFolder(folder, sizeof folder);
  char stamp[32];
  const time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  for (int n = 1; n <= kMostNamesAlike; ++n) {
    char suffix[16] = "";
    if (n > 1) snprintf(suffix, sizeof suffix, "-%d", n);
    snprintf(path, size, "%s/%s-%s%s.%s", folder, program_invocation_short_name, stamp, suffix, extension);
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool WritePng(int fd, const char *path, const Shown &shown, const char **why) {
  FILE *file = fdopen(fd, "wb");
  if (!file) {
    close(fd);
    unlink(path);
    *why = strerror(errno);
    return false;
  }
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = kScreenWidth;
  image.height = kScreenHeight;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = kColours;
  const bool encoded = png_image_write_to_stdio(&image, file, 0, shown.pixels, kScreenWidth, shown.colours) != 0;
  // A full disk shows at the latest when the last of the file is written.
  const bool flushed = fflush(file) == 0 && !ferror(file);
  const int error = errno;
  const bool closed = fclose(file) == 0;
  if (encoded && flushed && closed) return true;
  unlink(path);
  *why = !encoded ? image.message : strerror(flushed ? errno : error);
  return false;
}

bool BeginGif(int fd, const uint8_t (*colours)[3], const char **why) {
  gifFd = fd;
  outUsed = 0;
  fileBytes = wholeBytes = 0;
  writeFailed = false;
  int error = 0;
  gif = EGifOpen(nullptr, output, &error);
  if (!gif) {
    close(gifFd);
    gifFd = -1;
    *why = GifErrorString(error);
    return false;
  }
  GifColorType palette[kColours];
  for (int i = 0; i < kColours; ++i)
    palette[kGifIndex.of[i]] = GifColorType{colours[i][0], colours[i][1], colours[i][2]};
  ColorMapObject *map = GifMakeMapObject(kColours, palette);
  EGifSetGifVersion(gif, true);
  bool ok = map && EGifPutScreenDesc(gif, kScreenWidth, kScreenHeight, kBitsPerPixel, 0, map) == GIF_OK;
  GifFreeMapObject(map);
  // Played in a loop, as viewers show short recordings.
  static const GifByteType kLoop[] = {1, 0, 0};
  ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
       EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
       EGifPutExtensionBlock(gif, sizeof kLoop, kLoop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
  if (!ok) {
    // Nothing of it is a GIF yet: the file goes.
    *why = writeFailed ? strerror(writeErrno) : GifErrorString(gif->Error);
    EGifCloseFile(gif, &error);
    gif = nullptr;
    close(gifFd);
    gifFd = -1;
    return false;
  }
  return wholeAt(why);
}

bool AddGifFrame(const uint8_t (*pixels)[kScreenWidth], Area area, int centis, const char **why) {
  // One row at a time in the file's indices, which giflib then masks in
  // place to its code size (a no-op at 8 bits).
  static uint8_t row[kScreenWidth];
  const int width = area.right - area.left;
  GraphicsControlBlock control;
  control.DisposalMode = DISPOSE_DO_NOT;  // the rows not sent stay as they were
  control.UserInputFlag = false;
  control.DelayTime = centis;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) != GIF_OK ||
      EGifPutImageDesc(gif, area.left, area.top, width, area.bottom - area.top, false, nullptr) != GIF_OK)
    return failed(why);
  for (int y = area.top; y < area.bottom; ++y) {
    const uint8_t *from = pixels[y] + area.left;
    for (int x = 0; x < width; ++x) row[x] = kGifIndex.of[from[x]];
    if (EGifPutLine(gif, row, width) != GIF_OK) return failed(why);
  }
  return wholeAt(why);
}

bool EndGif(const char **why) {
  int error = 0;
  const bool ended = EGifCloseFile(gif, &error) == GIF_OK;
  gif = nullptr;
  if (!ended || !flushOut()) {
    // The trailer alone was lost: it goes after the last whole frame.
    *why = strerror(writeFailed ? writeErrno : EIO);
    cutBackAndClose();
    return false;
  }
  const bool closed = close(gifFd) == 0;
  gifFd = -1;
  if (!closed) *why = strerror(errno);
  return closed;
}

}  // namespace rt
