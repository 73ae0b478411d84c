/*
 * rtsim-sheet: an indexed PNG image of at most 16 palette entries as C
 * source, the pixel map that rt_UploadGraphic and rtk_UploadSheet take
 * (one byte a pixel, row by row, the pixel's palette index), for a program
 * to include. The image's own colours do not travel: on the machine a
 * pixel value is a brightness or a tint by the graphic's colour mode and
 * the variant it is drawn in; they are listed in a comment for reference.
 *
 * usage: rtsim-sheet IMAGE.png NAME   (C source on standard output)
 *
 * Depends on libpng and the C library.
 */
#include <ctype.h>
#include <errno.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { MOST_ENTRIES = 16, SIGNATURE_BYTES = 8, BYTES_PER_LINE = 16 };
enum { STATUS_REFUSED = 1, STATUS_USAGE = 2 };

typedef struct {
  png_uint_32 width, height;
  int entries; /* palette entries */
  png_color colours[MOST_ENTRIES];
  int key;               /* the first fully transparent entry, or -1 */
  unsigned char *pixels; /* width x height indices, row by row */
} Image;

/* The reason an image is refused, set where it is found. */
static char reason[256];

static void refuse_with(const char *text) { snprintf(reason, sizeof reason, "%s", text); }

/* libpng's errors end the read at the setjmp of read_image; its warnings
 * (an unknown chunk, a bad CRC in an ancillary one) change nothing here. */
static void on_png_error(png_structp png, png_const_charp message) {
  snprintf(reason, sizeof reason, "damaged PNG: %s", message);
  png_longjmp(png, 1);
}
static void on_png_warning(png_structp png, png_const_charp message) {
  (void)png;
  (void)message;
}

/* What an image that is not indexed needs, by its colour type. */
static void refuse_colour_type(int type) {
  const char *kind = (type & PNG_COLOR_MASK_COLOR) ? "an RGB image" : "a grey image";
  snprintf(reason, sizeof reason,
           "%s%s, not an indexed one: save it indexed (a paint program's indexed or palette mode, "
           "or `convert IMAGE png8:OUT.png` with at most 16 colours)",
           kind, (type & PNG_COLOR_MASK_ALPHA) ? " with alpha" : "");
}

/* Reads the whole image into `image`; 0 with `reason` set when refused. */
static int read_image(FILE *file, Image *image) {
  unsigned char signature[SIGNATURE_BYTES];
  if (fread(signature, 1, sizeof signature, file) != sizeof signature || png_sig_cmp(signature, 0, sizeof signature)) {
    refuse_with(ferror(file) ? strerror(errno) : "not a PNG image");
    return 0;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, on_png_error, on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : NULL;
  if (!info) {
    png_destroy_read_struct(&png, NULL, NULL);
    refuse_with("out of memory");
    return 0;
  }
  /* Kept in a volatile, so that a longjmp from libpng leaves it readable. */
  unsigned char *volatile pixels = NULL;
  png_bytep *volatile rows = NULL;
  int done = 0;
  if (setjmp(png_jmpbuf(png))) goto end;
  png_init_io(png, file);
  png_set_sig_bytes(png, sizeof signature);
  png_read_info(png, info);
  const int type = png_get_color_type(png, info);
  if (type != PNG_COLOR_TYPE_PALETTE) {
    refuse_colour_type(type);
    goto end;
  }
  png_colorp colours = NULL;
  png_get_PLTE(png, info, &colours, &image->entries);
  if (image->entries > MOST_ENTRIES) {
    snprintf(reason, sizeof reason, "%d palette entries, more than the %d a graphic's pixel values can name",
             image->entries, MOST_ENTRIES);
    goto end;
  }
  memcpy(image->colours, colours, sizeof *colours * image->entries);
  image->key = -1;
  png_bytep alpha = NULL;
  int alphas = 0;
  if (png_get_tRNS(png, info, &alpha, &alphas, NULL)) {
    for (int i = 0; i < alphas && i < image->entries; i++)
      if (alpha[i] == 0) {
        image->key = i;
        break;
      }
  }
  image->width = png_get_image_width(png, info);
  image->height = png_get_image_height(png, info);
  /* 1, 2 and 4 bits a pixel become a byte each; an interlaced image is
   * read in its passes onto the same rows. */
  png_set_packing(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  pixels = malloc((size_t)image->width * image->height);
  rows = malloc(sizeof *rows * image->height);
  if (!pixels || !rows) {
    refuse_with("out of memory");
    goto end;
  }
  for (png_uint_32 y = 0; y < image->height; y++) rows[y] = pixels + (size_t)y * image->width;
  png_read_image(png, rows);
  png_read_end(png, NULL);
  /* A pixel naming no entry of the palette would be a colour nobody chose. */
  for (size_t i = 0; i < (size_t)image->width * image->height; i++)
    if (pixels[i] >= image->entries) {
      snprintf(reason, sizeof reason, "the pixel at %zu, %zu is palette entry %d, beyond the palette's %d",
               i % image->width, i / image->width, pixels[i], image->entries);
      goto end;
    }
  done = 1;
end:
  png_destroy_read_struct(&png, &info, NULL);
  free(rows);
  if (done) {
    image->pixels = pixels;
  } else {
    free(pixels);
  }
  return done;
}

static int is_identifier(const char *name) {
  if (!isalpha((unsigned char)name[0]) && name[0] != '_') return 0;
  for (const char *c = name; *c; c++)
    if (!isalnum((unsigned char)*c) && *c != '_') return 0;
  return 1;
}

static const char *base_name(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

static void write_source(const Image *image, const char *path, const char *name) {
  printf("/* %s: the pixel map of %s, %lu x %lu pixels of %d palette %s; made by rtsim-sheet.\n", name, base_name(path),
         (unsigned long)image->width, (unsigned long)image->height, image->entries,
         image->entries == 1 ? "entry" : "entries");
  printf(" * The image's colours (red, green, blue), by pixel value:");
  for (int i = 0; i < image->entries; i++) {
    const png_color c = image->colours[i];
    printf("%s %d #%02x%02x%02x%s", i % 6 ? "" : "\n *", i, c.red, c.green, c.blue, i == image->key ? " (key)" : "");
  }
  printf("\n */\n");
  printf("enum { %s_width = %lu, %s_height = %lu };\n", name, (unsigned long)image->width, name,
         (unsigned long)image->height);
  if (image->key >= 0) printf("enum { %s_key = %d };\n", name, image->key);
  printf("static const unsigned char %s_pixels[%lu] = {", name, (unsigned long)image->width * image->height);
  const size_t count = (size_t)image->width * image->height;
  for (size_t i = 0; i < count; i++) printf("%s%d,", i % BYTES_PER_LINE ? " " : "\n    ", image->pixels[i]);
  printf("\n};\n");
}

int main(int argc, char **argv) {
  if (argc != 3 || !is_identifier(argv[2])) {
    fputs("usage: rtsim-sheet IMAGE.png NAME   (NAME a C identifier; C source on standard output)\n", stderr);
    return STATUS_USAGE;
  }
  const char *path = argv[1];
  FILE *file = fopen(path, "rb");
  if (!file) {
    fprintf(stderr, "rtsim-sheet: %s: %s\n", path, strerror(errno));
    return STATUS_REFUSED;
  }
  Image image;
  const int read = read_image(file, &image);
  fclose(file);
  if (!read) {
    fprintf(stderr, "rtsim-sheet: %s: %s\n", path, reason);
    return STATUS_REFUSED;
  }
  write_source(&image, path, argv[2]);
  free(image.pixels);
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "rtsim-sheet: cannot write the source: %s\n", strerror(errno));
    return STATUS_REFUSED;
  }
  return 0;
}
