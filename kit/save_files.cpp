/*
 * The save slot on the desktop: a slot is a file of its name in
 * $XDG_DATA_HOME/rtsim/<program name>/ (~/.local/share/rtsim/... when that
 * is unset or not an absolute path, as the XDG base directory rules say),
 * the program's name being the last part of the path it was started by.
 * A save is written whole into a new file beside the slot, flushed to the
 * disk and renamed over it, so that a crash, a full disk or a write that
 * fails half way leaves the slot as it was.
 *
 * Depends on POSIX files and glibc's program_invocation_short_name.
 */
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "kit_private.h"

namespace {

// The folders made on the way are the user's alone, as the XDG rules ask
// of the data folder itself.
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// A path: fixed room and no allocation, so that a C program links the kit
// without the C++ run-time library.
struct Path {
  char text[PATH_MAX];
};

const char *home() {
  const char *dir = getenv("HOME");
  if (dir && *dir) return dir;
  const passwd *user = getpwuid(getuid());
  return user && user->pw_dir && *user->pw_dir ? user->pw_dir : nullptr;
}

// The slots' folder, without making it; false when there is no home to
// put it in or the path would not fit.
bool slotFolder(Path &folder) {
  const char *program = program_invocation_short_name;
  if (!program || !*program || !std::strcmp(program, ".") || !std::strcmp(program, "..")) program = "rtsim-program";
  const char *data = getenv("XDG_DATA_HOME");
  int length;
  if (data && data[0] == '/') {
    length = std::snprintf(folder.text, sizeof folder.text, "%s/rtsim/%s", data, program);
  } else {
    const char *dir = home();
    if (!dir) return false;
    length = std::snprintf(folder.text, sizeof folder.text, "%s/.local/share/rtsim/%s", dir, program);
  }
  return length > 0 && length < static_cast<int>(sizeof folder.text);
}

// `folder`/`prefix``name``suffix`; false when it would not fit.
bool inFolder(Path &path, const Path &folder, const char *prefix, const char *name, const char *suffix) {
  const int length = std::snprintf(path.text, sizeof path.text, "%s/%s%s%s", folder.text, prefix, name, suffix);
  return length > 0 && length < static_cast<int>(sizeof path.text);
}

// Makes the folder and every one above it that is missing.
bool makeFolders(const Path &folder) {
  Path part = folder;
  for (char *slash = std::strchr(part.text + 1, '/');; slash = std::strchr(slash + 1, '/')) {
    if (slash) *slash = '\0';
    if (mkdir(part.text, kFolderMode) != 0 && errno != EEXIST) return false;
    if (!slash) break;
    *slash = '/';
  }
  struct stat info;
  return stat(folder.text, &info) == 0 && S_ISDIR(info.st_mode);
}

bool writeAll(int fd, const char *bytes, int size) {
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<int>(n);
  }
  return true;
}

}  // namespace

namespace rtk {

bool storeSlot(const char *name, const void *data, int size) {
  Path folder, slot, temporary;
  // The new file's name starts with a dot: no slot's name can.
  if (!slotFolder(folder) || !inFolder(slot, folder, "", name, "") ||
      !inFolder(temporary, folder, ".", name, ".XXXXXX") || !makeFolders(folder))
    return false;
  const int fd = mkstemp(temporary.text);
  if (fd < 0) return false;
  const bool written =
      fchmod(fd, kFileMode) == 0 && writeAll(fd, static_cast<const char *>(data), size) && fsync(fd) == 0;
  if (close(fd) != 0 || !written || rename(temporary.text, slot.text) != 0) {
    unlink(temporary.text);
    return false;
  }
  // The rename itself reaches the disk with the folder's own flush.
  const int dir = open(folder.text, O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

int loadSlot(const char *name, void *data, int size) {
  Path folder, slot;
  if (!slotFolder(folder) || !inFolder(slot, folder, "", name, "")) return -1;
  // Without waiting: a slot replaced by a FIFO must not hold the program.
  const int fd = open(slot.text, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info;
  int got = -1;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    got = 0;
    char *bytes = static_cast<char *>(data);
    while (got < size) {
      const ssize_t n = read(fd, bytes + got, size - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) got = -1;
      if (n <= 0) break;
      got += static_cast<int>(n);
    }
  }
  close(fd);
  return got;
}

}  // namespace rtk
