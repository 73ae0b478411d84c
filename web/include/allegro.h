/*
 * The part of Allegro 4's interface that the rtsim library calls, declared
 * for the web layer, which implements it in the browser (the web folder): the
 * system and its close button and title, the 250 Hz timer and rest, the
 * key array, the joystick, the graphics modes, the palette, memory bitmaps and the scaled
 * copy to the screen, and the one audio stream. Written from Allegro's
 * manual; the names, types and meanings are Allegro's, the numbers the web
 * layer's own where the library only passes them through.
 *
 * A program never sees this header: it is on the include path of the
 * library's own files in the web build only.
 */
#ifndef RTSIM_WEB_ALLEGRO_H
#define RTSIM_WEB_ALLEGRO_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- System ------------------------------------------------------------ */

/* The system driver with no desktop at all, for offline programs; the
 * browser's is the other one. */
enum { SYSTEM_NONE = 1 };

/* Starts the browser's system driver; 0 on success. */
int allegro_init(void);
/* Starts the given system driver; 0 on success. The other two arguments
 * are only kept by Allegro for its own errors and exit handler. */
int install_allegro(int system_id, int *errno_ptr, int (*atexit_ptr)(void (*)(void)));

/* In the browser a program's main is the entry, as on Linux. */
#define END_OF_MAIN()

enum { SWITCH_BACKGROUND = 3 };
/* The page always runs on in the background; 0. */
int set_display_switch_mode(int mode);

/* The page's title. */
void set_window_title(const char *name);
/* The page's close button calls `proc` (null: nothing); 0. */
int set_close_button_callback(void (*proc)(void));

/* ---- Timer ------------------------------------------------------------- */

/* Allegro's timer counts 1193181 ticks a second. */
#define TIMERS_PER_SECOND 1193181L
#define BPS_TO_TIMER(bps) (TIMERS_PER_SECOND / (long)(bps))

int install_timer(void);
/* Calls `proc` every `speed` timer ticks, on the browser's clock; 0. */
int install_int_ex(void (*proc)(void), int speed);
/* Waits `time` milliseconds, handing the browser its turn meanwhile. */
void rest(unsigned int time);

/* ---- Keyboard ---------------------------------------------------------- */

/* The key codes: the numbers of the machine's 62 keys are Allegro's; the
 * desktop keys beyond them (rtSim_DesktopKeyDown) are numbered in gaps. */
enum {
  KEY_A = 1,
  KEY_B,
  KEY_C,
  KEY_D,
  KEY_E,
  KEY_F,
  KEY_G,
  KEY_H,
  KEY_I,
  KEY_J,
  KEY_K,
  KEY_L,
  KEY_M,
  KEY_N,
  KEY_O,
  KEY_P,
  KEY_Q,
  KEY_R,
  KEY_S,
  KEY_T,
  KEY_U,
  KEY_V,
  KEY_W,
  KEY_X,
  KEY_Y,
  KEY_Z,
  KEY_0 = 27,
  KEY_1,
  KEY_2,
  KEY_3,
  KEY_4,
  KEY_5,
  KEY_6,
  KEY_7,
  KEY_8,
  KEY_9,
  KEY_F1 = 47,
  KEY_F2,
  KEY_F3,
  KEY_F4,
  KEY_F5,
  KEY_F6,
  KEY_F7,
  KEY_F8,
  KEY_F9,
  KEY_F10,
  KEY_F11,
  KEY_F12,
  KEY_ESC = 59,
  KEY_TILDE,
  KEY_MINUS,
  KEY_EQUALS,
  KEY_BACKSPACE,
  KEY_TAB,
  KEY_OPENBRACE,
  KEY_CLOSEBRACE,
  KEY_ENTER,
  KEY_COLON,
  KEY_QUOTE,
  KEY_BACKSLASH,
  KEY_COMMA = 72,
  KEY_STOP,
  KEY_SLASH,
  KEY_SPACE,
  KEY_INSERT = 76,
  KEY_DEL,
  KEY_HOME,
  KEY_END,
  KEY_PGUP,
  KEY_PGDN,
  KEY_LEFT,
  KEY_RIGHT,
  KEY_UP,
  KEY_DOWN,
  KEY_LSHIFT = 115,
  KEY_RSHIFT,
  KEY_LCONTROL,
  KEY_RCONTROL,
  KEY_ALT,
  KEY_ALTGR,
  KEY_MAX = 127
};

int install_keyboard(void);
/* Non-zero while the key of that code is down. */
extern volatile char key[KEY_MAX];
/* Called (when not null) at every change of a key: the key code, with bit 7
 * set for a release. */
extern void (*keyboard_lowlevel_callback)(int scancode);

/* ---- Joystick ---------------------------------------------------------- */

#define MAX_JOYSTICKS 8
#define MAX_JOYSTICK_AXIS 3
#define MAX_JOYSTICK_STICKS 5
#define MAX_JOYSTICK_BUTTONS 32

/* An axis's position: -128 to 128. */
typedef struct JOYSTICK_AXIS_INFO {
  int pos;
  int d1, d2;
  const char *name;
} JOYSTICK_AXIS_INFO;

typedef struct JOYSTICK_STICK_INFO {
  int flags;
  int num_axis;
  JOYSTICK_AXIS_INFO axis[MAX_JOYSTICK_AXIS];
  const char *name;
} JOYSTICK_STICK_INFO;

/* b: non-zero while the button is down. */
typedef struct JOYSTICK_BUTTON_INFO {
  int b;
  const char *name;
} JOYSTICK_BUTTON_INFO;

typedef struct JOYSTICK_INFO {
  int flags;
  int num_sticks;
  int num_buttons;
  JOYSTICK_STICK_INFO stick[MAX_JOYSTICK_STICKS];
  JOYSTICK_BUTTON_INFO button[MAX_JOYSTICK_BUTTONS];
} JOYSTICK_INFO;

#define JOY_TYPE_AUTODETECT -1

/* The page's gamepads, in the Gamepad API's four places: 0, and
 * num_joysticks is 4, whether pads are connected or not (they come and go at
 * any time). */
int install_joystick(int type);
/* Forgets the gamepads until the next install. */
void remove_joystick(void);
/* Reads the gamepads into joy[]; a place without a pad has no buttons and
 * no sticks. 0. */
int poll_joystick(void);
extern JOYSTICK_INFO joy[MAX_JOYSTICKS];
extern int num_joysticks;

/* ---- Graphics modes, the screen and the palette ------------------------ */

/* A bitmap of 8-bit pixels: its size and the start of each row. */
typedef struct BITMAP {
  int w, h;
  unsigned char **line;
} BITMAP;

/* What the library reads of the graphics driver: its kind and the size of
 * its screen. */
typedef struct GFX_DRIVER {
  int id;
  int w, h;
} GFX_DRIVER;

extern GFX_DRIVER *gfx_driver;
extern BITMAP *screen;

enum { GFX_AUTODETECT_FULLSCREEN = 1, GFX_AUTODETECT_WINDOWED = 2 };
/* Opens a graphics mode of w x h (the virtual size is ignored); 0 when
 * set. */
int set_gfx_mode(int card, int w, int h, int v_w, int v_h);

/* A palette entry, each of red, green and blue 0 to 63. */
typedef struct RGB {
  unsigned char r, g, b;
  unsigned char filler;
} RGB;

#define PAL_SIZE 256
typedef RGB PALETTE[PAL_SIZE];

void set_palette_range(const RGB *p, int from, int to, int retracesync);

enum { MOUSE_CURSOR_NONE = 0, MOUSE_CURSOR_ARROW = 2 };
void enable_hardware_cursor(void);
void select_mouse_cursor(int cursor);

/* ---- Bitmaps ----------------------------------------------------------- */

BITMAP *create_bitmap(int width, int height);
void destroy_bitmap(BITMAP *bitmap);
void clear_bitmap(BITMAP *bitmap);
void clear_to_color(BITMAP *bitmap, int color);
/* What is drawn to the screen goes to the page's canvas at once, which the
 * browser shows when the program next yields; a release counts a
 * presentation. */
void acquire_bitmap(BITMAP *bmp);
void release_bitmap(BITMAP *bmp);
void stretch_blit(BITMAP *source, BITMAP *dest, int source_x, int source_y, int source_width, int source_height,
                  int dest_x, int dest_y, int dest_width, int dest_height);

/* ---- Configuration ----------------------------------------------------- */

/* The browser has no Allegro configuration: nothing is ever set, and an
 * override (the library's request to the ALSA driver) changes nothing. */
const char *get_config_string(const char *section, const char *name, const char *def);
void override_config_data(const char *data, int length);
void override_config_file(const char *filename);

/* ---- Sound ------------------------------------------------------------- */

/* An audio stream; the library only holds the pointer. */
typedef struct AUDIOSTREAM AUDIOSTREAM;

enum { DIGI_AUTODETECT = -1 };
enum { MIDI_NONE = 0 };

void reserve_voices(int digi_voices, int midi_voices);
/* Starts the browser's sound (Web Audio); 0 when it can be had. */
int install_sound(int digi, int midi, const char *cfg_path);
void remove_sound(void);
/* A stream of `len` samples a buffer: 16-bit unsigned (0x8000 the middle),
 * mono, at `freq` Hz; null when there is no sound. */
AUDIOSTREAM *play_audio_stream(int len, int bits, int stereo, int freq, int vol, int pan);
void stop_audio_stream(AUDIOSTREAM *stream);
/* The next buffer to fill, or null while none is due. */
void *get_audio_stream_buffer(AUDIOSTREAM *stream);
/* The buffer just filled goes to the sound. */
void free_audio_stream_buffer(AUDIOSTREAM *stream);

#ifdef __cplusplus
}
#endif

#endif /* RTSIM_WEB_ALLEGRO_H */
