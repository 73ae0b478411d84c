/*
 * Opening music files without waiting, and telling why one cannot be
 * played: the command line's files are checked before anything starts,
 * and each file of the list again when its turn comes, as it may have
 * been removed, replaced or cut since.
 *
 * Depends on POSIX files.
 */
#define _POSIX_C_SOURCE 200809L
#include "files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* The open does not wait (O_NONBLOCK), the descriptor is checked to be a
 * regular file, and only then is it made blocking again. */
int open_regular(const char *name) {
  const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) == 0) {
    const int flags = fcntl(fd, F_GETFL);
    if (!S_ISREG(st.st_mode)) {
      errno = EINVAL;
    } else if (flags != -1 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) {
      return fd;
    }
  }
  const int saved = errno;
  close(fd);
  errno = saved;
  return -1;
}

const char *music_problem(const char *name) {
  static char why[128];
  const int fd = open_regular(name);
  if (fd < 0) {
    if (errno == EINVAL) return "not a regular file";
    snprintf(why, sizeof why, "cannot open: %s", strerror(errno));
    return why;
  }
  /* The signature, and the first command after it. */
  unsigned char head[SIGNATURE_BYTES + 1];
  const ssize_t got = read(fd, head, sizeof head);
  const int saved = errno;
  close(fd);
  if (got < 0) {
    snprintf(why, sizeof why, "cannot read: %s", strerror(saved));
    return why;
  }
  if (got < SIGNATURE_BYTES || memcmp(head, "PSG\x1A", SIGNATURE_BYTES) != 0) return "not a PSG file";
  if (got == SIGNATURE_BYTES) return "holds no music";
  return NULL;
}

/* The command line's files are checked before the library starts, so
 * that a bad argument is reported at once, with its cause, and no window
 * opens; a dropped one before it joins the list. What is no regular file
 * (a FIFO, a device, a directory) is refused without being read, and the
 * open does not wait. */
int check_file(const char *name) {
  const char *why = music_problem(name);
  if (why) fprintf(stderr, "rtsim-play: %s: %s\n", name, why);
  return why == NULL;
}
