/*
 * A refused file given while the program plays, in the browser: the page
 * made a copy of it for the program (a file dropped on the page or chosen
 * in its file picker), which is removed, so that the page's memory keeps
 * only the list's files.
 *
 * Depends on POSIX files (Emscripten's file system).
 */
#define _POSIX_C_SOURCE 200809L
#include <unistd.h>

#include "files.h"

void let_go_of_refused(const char *name) { unlink(name); }
