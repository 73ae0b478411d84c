/*
 * Files that a run writes as it goes (the profile, a recording): buffered,
 * written whole records at a time, and a failed write (a full disk) a line
 * on standard error and the file's end, never the program's.
 *
 * Depends on POSIX files and the C library's messages.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/session.h"

namespace rt {

bool OutFile::open() {
  const char *path = std::getenv(name_);
  if (!path || !*path) return false;
  std::snprintf(path_, sizeof path_, "%s", path);
  fd_ = ::open(path_, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    std::fprintf(stderr, "rtsim: %s: %s: %s; the program runs on without it\n", name_, path_, std::strerror(errno));
    return false;
  }
  used_ = 0;
  return true;
}

void OutFile::fail(int error) {
  std::fprintf(stderr, "rtsim: %s: %s: %s; the file ends here, the program runs on\n", name_, path_,
               std::strerror(error));
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void OutFile::flush() {
  size_t done = 0;
  while (fd_ >= 0 && done < used_) {
    const ssize_t n = ::write(fd_, buffer_ + done, used_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fail(n < 0 ? errno : ENOSPC);
      break;
    }
    done += static_cast<size_t>(n);
  }
  used_ = 0;
}

void OutFile::put(const void *bytes, size_t count) {
  if (fd_ < 0) return;
  if (used_ + count > kBufferBytes) flush();
  if (fd_ < 0 || count > kBufferBytes) return;
  std::memcpy(buffer_ + used_, bytes, count);
  // Counted once copied: a signal's flush writes whole records only.
  used_ = used_ + count;
}

void OutFile::close() {
  if (fd_ < 0) return;
  flush();
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail(errno);
}

void OutFile::flushFromSignal() {
  if (fd_ < 0) return;
  // write() alone, which a signal handler may call; the process ends next.
  size_t done = 0;
  const size_t used = used_;
  while (done < used) {
    const ssize_t n = ::write(fd_, buffer_ + done, used - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
  used_ = 0;
}

}  // namespace rt
