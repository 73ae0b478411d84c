/*
 * The music files as rtsim-play opens them: only regular files, opened so
 * that nothing can make the program wait (a FIFO waits for a writer for
 * ever), and looked at before they are played, so that a bad one is
 * reported with its reason.
 */
#ifndef RTSIM_PLAY_FILES_H
#define RTSIM_PLAY_FILES_H

/* A PSG file starts with its signature, "PSG\x1A". */
enum { SIGNATURE_BYTES = 4 };

/* Opens a file for reading without waiting; only a regular file: -1, with
 * errno set (EINVAL for what is no regular file), when it cannot be. The
 * descriptor reads blocking as usual. */
int open_regular(const char *name);

/* Why the file cannot be played ("not a regular file", "cannot open: ...",
 * "not a PSG file", "holds no music"...), or NULL when it can. The text
 * lasts until the next call. */
const char *music_problem(const char *name);

/* Checks a file before it plays, so that a bad one is reported with its
 * cause: 0, with the reason on standard error, when it is no regular file,
 * cannot be read, is not a PSG file or holds no music. */
int check_file(const char *name);

/* A file given while the program plays, refused by check_file: in the
 * browser the page's copy, made for the program, is removed, so that the
 * page keeps only the list's files; on the desktop it is the user's own and
 * stays. (files_web.c and files_desktop.c; the build takes one.) */
void let_go_of_refused(const char *name);

#endif
