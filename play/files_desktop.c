/*
 * A refused file given while the program plays, on the desktop: the user's
 * own file, dropped or named, is left where it is.
 *
 * Depends on nothing.
 */
#include "files.h"

void let_go_of_refused(const char *name) { (void)name; }
