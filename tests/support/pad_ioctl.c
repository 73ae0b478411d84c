/*
 * Defines ioctl itself, so that calls made in the process arrive here first. A small table of
 * paths, filled by padioctl_Answer or from the environment before main, says which FIFOs act as
 * pads. Each call looks its descriptor up in that table, then either answers the query or hands it
 * to the kernel.
 */
#define _GNU_SOURCE
#include "tests/support/pad_ioctl.h"

#include <errno.h>
#include <linux/joystick.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

enum { MOST_PADS = 4 };

enum { PATH_ROOM = 4096 };

/* By name: the FIFO there may come, go and come again (a pad plugged in
 * late, pulled out, plugged in again). */
static struct {
  char path[PATH_ROOM];
  int axes, buttons;
} pads[MOST_PADS];
static int pad_count;

int padioctl_Answer(const char *path, int axes, int buttons) {
  /* A path of 4095 characters is the longest taken, which leaves strcpy room for the closing zero. */
  if (pad_count == MOST_PADS || strlen(path) >= PATH_ROOM) return -1;
  strcpy(pads[pad_count].path, path);
  pads[pad_count].axes = axes;
  pads[pad_count].buttons = buttons;
  ++pad_count;
  return 0;
}

static int pad_of(int fd) {
  struct stat s, named;
  if (pad_count == 0 || fstat(fd, &s) != 0 || !S_ISFIFO(s.st_mode)) return -1;
  /* Compares device and inode anew on each call, because a FIFO made again at the same path is a
     different file. A path where nothing exists at the moment is passed over. */
  for (int i = 0; i < pad_count; ++i)
    if (stat(pads[i].path, &named) == 0 && named.st_dev == s.st_dev && named.st_ino == s.st_ino) return i;
  return -1;
}

int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void *argument = va_arg(args, void *);
  va_end(args);
  const int pad = pad_of(fd);
  /* A raw system call, since calling ioctl here would come straight back into this function. */
  if (pad < 0) return (int)syscall(SYS_ioctl, fd, request, argument);
  if (request == JSIOCGAXES) {
    *(uint8_t *)argument = (uint8_t)pads[pad].axes;
    return 0;
  }
  if (request == JSIOCGBUTTONS) {
    *(uint8_t *)argument = (uint8_t)pads[pad].buttons;
    return 0;
  }
  if (request == JSIOCGVERSION) {
    *(uint32_t *)argument = JS_VERSION;
    return 0;
  }
  /* The request for the name carries the caller's buffer size within its number, so only its type
     and sequence number are compared. */
  if (_IOC_TYPE(request) == 'j' && _IOC_NR(request) == _IOC_NR(JSIOCGNAME(0))) {
    static const char name[] = "Test pad";
    const size_t room = _IOC_SIZE(request);
    strncpy(argument, name, room);
    /* The name takes 9 bytes with its zero: a buffer of 128 returns 9, one of 4 returns 4 and
       holds "Test" with no closing zero. */
    return (int)(room < sizeof name ? room : sizeof name);
  }
  errno = EINVAL;
  return -1;
}

/* Preloaded into a program: its FIFOs from the environment, before its
 * main starts Allegro. */
__attribute__((constructor)) static void answer_named_pads(void) {
  const char *named = getenv("RTSIM_TEST_PADS");
  if (!named) return;
  /* strtok writes into its string, so it works on a copy and leaves the environment intact. */
  char *list = strdup(named);
  for (char *pad = strtok(list, ","); pad; pad = strtok(NULL, ",")) {
    /* Split from the right, so a path may hold colons itself: "/tmp/a:b:2:8" is the path
       "/tmp/a:b" with 2 axes and 8 buttons. An entry with fewer than two colons is skipped. */
    char *buttons = strrchr(pad, ':');
    if (!buttons) continue;
    *buttons++ = '\0';
    char *axes = strrchr(pad, ':');
    if (!axes) continue;
    *axes++ = '\0';
    padioctl_Answer(pad, atoi(axes), atoi(buttons));
  }
  free(list);
}
