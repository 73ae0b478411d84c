/*
 * Files given to the program while it runs, as a file dropped on its
 * window: a short queue of their paths, handed out first come first out.
 * In the browser the page gives the files that are dropped on it or chosen
 * in its file picker; nothing gives any on the desktop unless the program
 * does itself. Both calls run on the program's thread (in the browser the
 * page calls between two of the program's steps).
 *
 * Depends on the C library's strings and memory alone: the library links
 * no C++ run-time library, so that a C program links it statically.
 */
#include <cstdlib>
#include <cstring>

#include <rtsim/rtsim.h>

namespace {

// A program takes them as they come; a page that was given a pile of files
// at once holds the rest back until there is room.
constexpr size_t kWaitingFiles = 16;
constexpr size_t kLongestPath = 4096;

char *waiting[kWaitingFiles];  // a ring of copies, from `first`
size_t first, count;
char *handedOut;  // the path last handed out, valid until the next call

}  // namespace

extern "C" {

int rtSim_DropFile(const char *path) {
  if (!path || !*path || count >= kWaitingFiles) return 0;
  const size_t length = strnlen(path, kLongestPath);
  if (length >= kLongestPath) return 0;
  char *copy = static_cast<char *>(std::malloc(length + 1));
  if (!copy) return 0;
  std::memcpy(copy, path, length + 1);
  waiting[(first + count++) % kWaitingFiles] = copy;
  return -1;
}

const char *rtSim_DroppedFile(void) {
  std::free(handedOut);
  handedOut = nullptr;
  if (count == 0) return nullptr;
  handedOut = waiting[first];
  first = (first + 1) % kWaitingFiles;
  --count;
  return handedOut;
}
}
