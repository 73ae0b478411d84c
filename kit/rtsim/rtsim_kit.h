/*
 * rtsim kit: the basics every game writes, on top of rtsim.
 *
 * Text in a built-in font, rectangles, sprite sheets, key presses, sound
 * effects over music, and a save slot. Programs write
 * `#include <rtsim/rtsim_kit.h>` and link the kit beside the library
 * (CMake: rtsim::kit; pkg-config: rtsim-kit). The kit is built on rtsim's public calls alone, so it works
 * as any program does: each of its functions charges exactly what the
 * library calls it makes charge, and its comment says how much. Like those
 * calls, it is used between rt_Init (or rtSim_InitOffline) and rt_Exit;
 * the save slot, which needs nothing of the library, at any time.
 *
 * A frame of a game on the kit:
 *
 *   rtk_PollKeys(); // the whole key matrix, once a frame
 *   if (rtk_KeyPressed(RT_KEY_SPACE)) rtk_PlayEffect(&rtk_Jump);
 *   rtk_ClearScreen(RT_BLACK);
 *   rtk_DrawText("SCORE 100", 8, 8, 1, RT_TINTED(15, RT_TINT_GREY));
 *   rtk_UpdateSound(); // the music's frame, then the effect's step
 *   rt_Flip();
 *
 * Usable from C and C++; it includes only rtsim.h and standard C headers.
 */
#ifndef RTSIM_KIT_H
#define RTSIM_KIT_H

#include <stdint.h>

#include <rtsim/rtsim.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Text -------------------------------------------------------------------
 * A 5 x 7 pixel font of the printable ASCII characters; small letters are
 * drawn as capitals. Each character takes RTK_CHAR_ADVANCE pixels across
 * (a pixel of space after the glyph) and each line RTK_LINE_ADVANCE down,
 * times the scale. The font is uploaded into graphics memory when a colour
 * is first written in: once for each tint (a colour byte's low 4 bits),
 * every brightness of that tint then coming at no further cost. */

enum {
  RTK_GLYPH_WIDTH = 5,
  RTK_GLYPH_HEIGHT = 7,
  RTK_CHAR_ADVANCE = 6,
  RTK_LINE_ADVANCE = 9,
  /* What the font costs for each tint written in. */
  RTK_FONT_GLYPHS = 68,
  RTK_FONT_BYTES = RTK_FONT_GLYPHS * ((RTK_GLYPH_WIDTH + 1) / 2) * RTK_GLYPH_HEIGHT,       /* 1428 */
  RTK_FONT_UPLOAD_CYCLES = RTK_FONT_GLYPHS * (RTK_GLYPH_WIDTH * RTK_GLYPH_HEIGHT * 8 + 60) /* 23120 */
};

/* rtk_DrawText: writes `text` with its top-left corner at (x, y), in screen
 * pixels, each font pixel drawn `scale` x `scale` (1 to 64), in colour byte
 * `colour` (RT_TINTED(luminance, tint), or RT_COLOUR). A '\n' starts a new
 * line RTK_LINE_ADVANCE x scale pixels lower, at x again; a space leaves a
 * gap; a character the font lacks shows as '?'. The glyphs are drawn with
 * the masked blit: what lies between their pixels stays. Clipped to the
 * screen. Result: the cycles it charged. Cycles: RT_BLIT_COST(5 x scale,
 * 7 x scale) for each glyph that reaches the screen (glyphs wholly off it,
 * spaces and line breaks cost nothing), and
 * the first time a tint is written in, the font's upload for it,
 * RTK_FONT_UPLOAD_CYCLES (23120), which also takes RTK_FONT_BYTES (1428)
 * of the graphics memory. When the graphics memory cannot hold the font, it
 * draws nothing (charging only what the upload did) and tries again at the
 * next call; a null text, a scale outside 1 to 64, or a library that is not
 * running (before rt_Init, after rt_Exit), draws nothing and charges
 * nothing. Any x and y and any
 * length of text: positions are counted in 64 bits, so a text far off the
 * screen, or running past the ends of int, draws what lies on the screen
 * and nothing else. */
int rtk_DrawText(const char *text, int x, int y, int scale, int colour);

/* rtk_TextWidth: how many pixels across `text` covers at `scale`: its
 * longest line, RTK_CHAR_ADVANCE x scale a character, less the space after
 * the last one; 0 for an empty or null text; -1 for a scale outside 1 to
 * 64, or a width beyond what an int holds (INT_MAX; a line of more than
 * 5.5 million characters at scale 64). Cycles: none. */
int rtk_TextWidth(const char *text, int scale);

/* rtk_TextHeight: how many pixels down `text` covers at `scale`: its lines
 * RTK_LINE_ADVANCE x scale apart, the last one RTK_GLYPH_HEIGHT x scale
 * high (a text ending in '\n' has an empty last line); 0 for an empty or
 * null text; -1 for a scale outside 1 to 64, or a height beyond what an
 * int holds. Cycles: none. */
int rtk_TextHeight(const char *text, int scale);

/* ---- Rectangles --------------------------------------------------------------
 * Solid rectangles are a 1 x 1 graphic stretched over them, one for each
 * luminance, uploaded at its first use. */

/* rtk_FillRect: fills `w` x `h` pixels from (x, y) with colour byte
 * `colour`. Only the part on the screen is drawn and charged. Cycles:
 * RT_BLIT_COST(w', h') for the w' x h' on the screen (nothing when none is,
 * or w or h is below 1), and the first time a luminance is used, its
 * graphic's upload: 68 cycles and 1 byte of graphics memory. Any x, y, w
 * and h: the sides are counted in 64 bits. */
void rtk_FillRect(int x, int y, int w, int h, int colour);

/* rtk_OutlineRect: draws the 1-pixel border of the `w` x `h` rectangle
 * from (x, y) in colour byte `colour`, leaving its inside alone. Cycles:
 * those of rtk_FillRect for its four sides: the top and bottom rows w x 1,
 * the left and right columns 1 x (h - 2) (a rectangle 1 high is its one
 * row, one 1 wide its top, bottom and one column). Any x, y, w and h, as
 * rtk_FillRect. */
void rtk_OutlineRect(int x, int y, int w, int h, int colour);

/* rtk_ClearScreen: fills the whole screen with colour byte `colour`.
 * Cycles: RT_BLIT_COST(320, 240) = 80425, about a fifth of a frame (and
 * the luminance's upload at its first use, as rtk_FillRect). */
void rtk_ClearScreen(int colour);

/* ---- Sprite sheets -------------------------------------------------------- */

/* A pixel map cut into cells, each uploaded as a graphic of its own. */
typedef struct rtk_Sheet rtk_Sheet;

/* rtk_UploadSheet: cuts a pixel map into cells of `cell_width` x
 * `cell_height` pixels and uploads every cell as a graphic. The first six
 * arguments are those of rt_UploadGraphic, for the whole map: colour mode,
 * pixels, format (RT_FORMAT_BYTE or RT_FORMAT_NIBBLE), width, height and
 * key. The cells are numbered from 0 left to right, then row by row down:
 * cell n is column n % (width / cell_width) of row n / (width /
 * cell_width). A cell that the map's right or bottom edge cuts short is no
 * cell. Result: the sheet; null, keeping nothing, when the map holds no
 * whole cell, an argument is out of range (a mode other than the three
 * RT_MODE_*, a format other than the two, a side of the map 1 to 4096, of
 * a cell 1 to 512), the pixels are null, or a cell is refused (the
 * graphics memory is short, the library is not running). Cycles: each
 * cell's upload, cell_width x cell_height x 8 + 60 (and, when one is
 * refused, 1 for each cell freed again). Each cell takes ((cell_width + 1)
 * / 2) x cell_height bytes of graphics memory. */
rtk_Sheet *rtk_UploadSheet(int32_t mode, const uint8_t *pixels, int32_t format, int32_t width, int32_t height,
                           int32_t key, int32_t cell_width, int32_t cell_height);

/* rtk_SheetCells: how many cells a sheet holds (0 for a null sheet).
 * Cycles: none. */
int rtk_SheetCells(const rtk_Sheet *sheet);

/* rtk_SheetCell: cell `n`'s graphic, for rt_Blit and rt_MaskedBlit
 * themselves (to slant it, say); null for a cell the sheet lacks. It
 * belongs to the sheet. Cycles: none. */
rt_Graphic *rtk_SheetCell(const rtk_Sheet *sheet, int n);

/* rtk_DrawCell: draws cell `n` in colour variant `variant` with its
 * top-left corner at (x, y), in screen pixels, at its own size, masked:
 * its key pixels leave the screen as it was. A cell the sheet lacks draws
 * nothing. Any x and y: a cell off the screen draws nothing, however far
 * off. Cycles: those of rt_MaskedBlit, RT_BLIT_COST(cell_width,
 * cell_height); none for a cell the sheet lacks. */
void rtk_DrawCell(const rtk_Sheet *sheet, int n, int variant, int x, int y);

/* Flags of rtk_DrawCellEx. */
enum {
  RTK_MIRROR_X = 1, /* left to right */
  RTK_MIRROR_Y = 2, /* top to bottom */
  RTK_OPAQUE = 4    /* the plain blit: key pixels drawn too */
};

/* rtk_DrawCellEx: draws cell `n` in colour variant `variant` with the
 * blitter's scale, mirror and mask. x and y are the top-left corner of
 * what is drawn and `scale` the screen pixels per cell pixel, both ways,
 * all three in 16.16 fixed point (RT_FIX(1) is 1.0); mirroring keeps the
 * corner where it is. `flags`: RTK_MIRROR_X, RTK_MIRROR_Y, RTK_OPAQUE, or
 * 0. Cycles: those of rt_MaskedBlit (or rt_Blit) at that scale: for a
 * scale s and a corner on whole pixels, RT_BLIT_COST(cell_width x s,
 * cell_height x s) rounded to whole pixels; none for a scale of 0 or
 * below, or a cell the sheet lacks. A mirrored side whose far edge, x +
 * scale x cell_width (or y + scale x cell_height), lies beyond what 16.16
 * holds (32767 pixels) draws nothing and charges nothing. */
void rtk_DrawCellEx(const rtk_Sheet *sheet, int n, int variant, int32_t x, int32_t y, int32_t scale, int flags);

/* rtk_FreeSheet: frees every cell of a sheet and the sheet; a null sheet
 * does nothing. Cycles: 1 a cell (rt_FreeGraphic). */
void rtk_FreeSheet(rtk_Sheet *sheet);

/* ---- Keys --------------------------------------------------------------------
 * The key matrix read once a frame: each call below answers from the last
 * poll, so that a key press is seen once, on the frame it went down. Keys
 * are the RT_KEY_* constants of rtsim_constants.h. */

/* rtk_PollKeys: reads the whole key matrix, its 11 rows, and keeps them
 * with the rows of the poll before. Call it once a frame. Cycles: 11 (one
 * rt_ReadKeyboard a row). */
void rtk_PollKeys(void);

/* rtk_KeyDown: -1 if `key` was down at the last poll, else 0 (also for a
 * number that is no key). Cycles: none. */
int rtk_KeyDown(int key);

/* rtk_KeyPressed: -1 if `key` went down between the last two polls (it is
 * down at the last, and was not at the one before), else 0. Cycles: none. */
int rtk_KeyPressed(int key);

/* rtk_KeyReleased: -1 if `key` came up between the last two polls, else 0.
 * Cycles: none. */
int rtk_KeyReleased(int key);

/* rtk_AnyKeyPressed: the RT_KEY_* of a key that went down between the last
 * two polls (the first in the matrix's order when several did), or 0.
 * Cycles: none. */
int rtk_AnyKeyPressed(void);

/* rtk_KeyName: the key's name for the screen, in capitals the font has:
 * "A", "7", "SPACE", "LEFT", "LEFT SHIFT", "ENTER", ";", and so on (the
 * keys' places as on a US keyboard); "" for a number that is no key. The
 * text is the kit's and stays valid. Cycles: none. */
const char *rtk_KeyName(int key);

/* ---- Sound effects over music -------------------------------------------------
 * An effect is a list of steps, one a frame, played on a channel borrowed
 * from the music (psg_TakeChannels), by default channel C; the music goes
 * on in the other two and has the channel back when the effect ends. Call
 * rtk_UpdateSound once a frame in place of psg_Update: it plays the
 * music's frame, then the effect's step. Music is opened with
 * psg_OpenFile and paused with psg_Pause as usual. A register write is two
 * ay_Write calls, 12 cycles (the first of a run may align the clock to a
 * multiple of 6 first, up to 5 more); the mixer is read back before it is
 * written, 18. */

/* One frame of an effect. */
typedef struct {
  uint16_t tone;  /* tone period, AY_TONE_PERIOD(hz); 0: no tone */
  uint8_t noise;  /* noise period 1 to 31 (31 the deepest); 0: no noise */
  uint8_t volume; /* 0 to 15 */
} rtk_Step;

/* An effect: its steps, played one a frame. */
typedef struct {
  const rtk_Step *steps;
  int count;
} rtk_Effect;

/* The built-in effects: a short high blip (4 frames), a jump that rises
 * (12 frames) and an explosion of noise that dies away (30 frames). */
extern const rtk_Effect rtk_Blip;
extern const rtk_Effect rtk_Jump;
extern const rtk_Effect rtk_Explosion;

/* rtk_PlayEffect: starts `effect` on the effect channel, cutting short one
 * that plays; its first step sounds at the next rtk_UpdateSound. The
 * channel (and, for an effect with noise, the noise period) is taken from
 * the music at once and given back when the effect ends. The steps are
 * read as they play: they must stay valid until then. A null effect or
 * one of no steps stops the effect playing. Cycles: none, or when the
 * noise period goes back to the music, psg_GiveChannels' writes (12). */
void rtk_PlayEffect(const rtk_Effect *effect);

/* rtk_StopEffect: ends the effect playing, if any: the channel is silenced
 * and given back to the music. Cycles: the silencing, 30 (the volume and
 * the mixer, read back first), and psg_GiveChannels' writes (up to 66). */
void rtk_StopEffect(void);

/* rtk_EffectPlaying: -1 while an effect plays (from rtk_PlayEffect to the
 * rtk_UpdateSound after its last step), else 0; 0 too while the library
 * is not running (after rt_Exit). Cycles: none. */
int rtk_EffectPlaying(void);

/* rtk_SetEffectChannel: the channel that effects play on, 0 to 2 (A to C;
 * C is the default); another number changes nothing. An effect playing
 * ends first. Cycles: those of rtk_StopEffect when an effect plays, else
 * none. */
void rtk_SetEffectChannel(int channel);

/* rtk_UpdateSound: one frame of sound: psg_Update (the music's frame),
 * then the effect's next step, after the last step the end of the effect.
 * Call it once a frame. Result: psg_Update's, -1 while music plays.
 * Cycles: psg_Update's, and a step's writes: the mixer (18, read back
 * first) and the volume (12), the tone period when the step has a tone
 * (24), the noise period when it has noise (12): 30 to 66; the end of an
 * effect as rtk_StopEffect. */
int rtk_UpdateSound(void);

/* ---- Chance and collisions ---------------------------------------------------
 * Chance that replays: the kit's own generator (PCG32), seeded at its first
 * draw with the library's seed of the run, which a recorded session keeps
 * and its replay gives back (see rtSim_RandomSeed), so that a game drawing
 * its chances here, not from rand() seeded by the clock, replays exactly. */

/* rtk_Random: a number from 0 to n - 1, each as likely as any other (no
 * modulo bias); n = 0 stands for 2^32: any 32-bit number. The first draw
 * without an rtk_Seed before it seeds the generator with
 * rtSim_RandomSeed(): draw after rt_Init. Cycles: none. */
uint32_t rtk_Random(uint32_t n);

/* rtk_Seed: starts the generator afresh from `seed`: the same seed gives
 * the same draws, in any run. Cycles: none. */
void rtk_Seed(uint32_t seed);

/* rtk_Overlap: -1 if the rectangle of `w1` x `h1` pixels from (x1, y1) and
 * the one of `w2` x `h2` from (x2, y2) share a pixel, else 0. A rectangle
 * with a side below 1 is empty and overlaps nothing; rectangles that only
 * touch (one ends where the other begins) do not overlap. Exact for every
 * int, however far the rectangles reach. Cycles: none. */
int rtk_Overlap(int x1, int y1, int w1, int h1, int x2, int y2, int w2, int h2);

/* ---- Save slot ---------------------------------------------------------------
 * A few bytes of the program's, a high score or its settings, kept under a
 * name from one run to the next. A name is 1 to RTK_SAVE_NAME_MAX
 * characters of A-Z, a-z, 0-9, '_' and '-'. On the desktop a slot is the
 * file of its name in $XDG_DATA_HOME/rtsim/PROGRAM/ (~/.local/share when
 * that is unset), PROGRAM the name the program was started by; in the
 * browser it is kept in the page's local storage, for that page, across
 * reloads. The slot needs nothing of the library and works before rt_Init
 * and after rt_Exit as well. It is the desktop's storage, not the
 * machine's: the calls charge no cycles, and the disk's time is real time
 * that the frame loses (a save takes a flush to the disk, milliseconds),
 * so save between rounds rather than every frame. */

enum {
  RTK_SAVE_NAME_MAX = 64,   /* characters of a slot's name */
  RTK_SAVE_SIZE_MAX = 65536 /* bytes of a slot, 64 KiB */
};

/* rtk_SaveData: keeps `size` bytes from `data` (0 to RTK_SAVE_SIZE_MAX)
 * under `name`, in place of what the name held. The bytes are written
 * whole into a new file, flushed to the disk and only then put in the
 * slot's place: a crash or a full disk leaves the slot as it was, never
 * half a save. Result: 0 when stored; -1 when not, the slot unchanged: a
 * bad name (empty, too long, a character outside the set, such as '/' or
 * '.'), a size outside 0 to RTK_SAVE_SIZE_MAX, a null `data` or `name`, or
 * a folder or disk that takes no file (in the browser, no local storage
 * or no room in it). Cycles: none. */
int rtk_SaveData(const char *name, const void *data, int size);

/* rtk_LoadData: copies what `name` holds into `data`, at most `size`
 * bytes (0 to RTK_SAVE_SIZE_MAX), and never writes beyond them. Result:
 * the bytes copied, at most `size` (fewer when the slot holds fewer; a
 * slot cut short gives what is there); -1 when the name holds nothing
 * that can be read (never saved, a folder or another file that is not a
 * plain one in its place), and for the bad arguments of rtk_SaveData,
 * `data` untouched. Cycles: none. */
int rtk_LoadData(const char *name, void *data, int size);

/* ---- The kit as a whole ------------------------------------------------------ */

/* rtk_Close: stops the effect (giving its channel back) and frees the
 * graphics the kit uploaded for itself, the font and the rectangles'; they
 * come back at their next use. Call it before rt_Exit. Sheets are the
 * program's to free. Cycles: those of rtk_StopEffect when an effect plays,
 * and 1 for each graphic freed. */
void rtk_Close(void);

#ifdef __cplusplus
}
#endif

#endif /* RTSIM_KIT_H */
