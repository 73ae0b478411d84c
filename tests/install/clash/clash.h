/*
 * What the two clash programs share: macros and types of the program's own
 * under the names that Allegro 4's headers take (with other meanings than
 * Allegro's), and the check of their values. Included after rtsim's
 * headers, it compiles only while those bring none of Allegro's names.
 */
#ifndef CLASH_H
#define CLASH_H

#include <stdio.h>

#define TRUE 1 /* Allegro's is -1 */
#define FALSE 0
#define MIN(a, b) ((a) < (b) ? (a) : (b))
#define MAX(a, b) ((a) > (b) ? (a) : (b))
#define ABS(x) ((x) < 0 ? -(x) : (x))
#define MID(a, b, c) MAX(MIN(a, b), MIN(MAX(a, b), c)) /* the median, Allegro's clamps */
#define SGN(x) (((x) > 0) - ((x) < 0))
#define KEY_ESC 27 /* Allegro's is 59 */

typedef struct {
  int whole, eighths;
} fixed; /* Allegro's is a 16.16 integer */
typedef struct {
  int w, h;
} BITMAP;
typedef struct {
  unsigned char r, g, b;
} RGB;
typedef RGB PALETTE[16]; /* Allegro's has 256 entries */

/* 0 when every macro gives the program's own value. */
static int own_macros_wrong(void) {
  int wrong = 0;
  if (TRUE != 1 || FALSE != 0) wrong++, fputs("TRUE or FALSE is not the program's own\n", stderr);
  if (MIN(3, 5) != 3 || MAX(3, 5) != 5 || ABS(-4) != 4)
    wrong++, fputs("MIN, MAX or ABS is not the program's own\n", stderr);
  /* The median of 9, 1, 5 is 5; Allegro's MID(9, 1, 5) is 9. */
  if (MID(9, 1, 5) != 5 || SGN(-7) != -1) wrong++, fputs("MID or SGN is not the program's own\n", stderr);
  if (KEY_ESC != 27) wrong++, fputs("KEY_ESC is not the program's own\n", stderr);
  if (sizeof(PALETTE) != 16 * sizeof(RGB) || sizeof(RGB) != 3)
    wrong++, fputs("PALETTE or RGB is not the program's own\n", stderr);
  return wrong;
}

#endif
