/*
 * The library's one door to Allegro 4, the desktop library underneath:
 * every file of the library that calls Allegro includes it through here
 * (or through a private header that does), and no public header does, so
 * that a program sees rtsim's names and none of Allegro's.
 *
 * What the library uses of Allegro outside the X11 files: the system
 * (install_allegro, which allegro_init is, and set_window_title), the
 * timer (install_timer, install_int_ex, rest), the keyboard (install_keyboard,
 * the key array and its KEY_ codes, keyboard_lowlevel_callback), the
 * joystick (install_joystick, remove_joystick, poll_joystick, joy,
 * num_joysticks), the display (set_gfx_mode, gfx_driver's
 * w and h, screen, set_palette_range, clear_to_color, set_close_button_callback,
 * select_mouse_cursor, enable_hardware_cursor, set_display_switch_mode),
 * memory bitmaps (create_bitmap, destroy_bitmap, clear_bitmap,
 * acquire_bitmap, release_bitmap, stretch_blit and the BITMAP fields w, h
 * and line), the configuration that the sound's start reads or overrides
 * (get_config_string, override_config_data, override_config_file) and the
 * sound (reserve_voices, install_sound, remove_sound, play_audio_stream,
 * stop_audio_stream, get_audio_stream_buffer, free_audio_stream_buffer, voice_get_position). With RTSIM_X11 on, the X11
 * files reach further, into Allegro's X driver and Xlib (runtime/x11.h).
 *
 * What the library must know of the platform beyond Allegro's calls is said
 * here too, and nowhere else: in the browser (Emscripten) the web layer in
 * web/ stands in for Allegro under Allegro's own names, and a few of its
 * ways differ from the desktop's.
 *
 * C++ only; for the library's own files and the tests.
 */
#ifndef RTSIM_PLATFORM_H
#define RTSIM_PLATFORM_H

#include <allegro.h>

namespace rt::platform {

#ifdef __EMSCRIPTEN__
// The web layer's stream device plays on from what it holds while a buffer
// handed out waits to be filled, and hands the same buffer out again until
// it is given back; Allegro's own voice would play the buffer's old samples
// once more.
constexpr bool kStreamBufferMayWait = true;
// The program's memory grows on demand, and there is no thread or X server
// to starve: nothing to probe (a mapping would grow the memory for good).
constexpr bool kMemoryMayRunShort = false;
// A wait must give the browser its turn, which the web layer's rest does
// (the program's stack unwound and rewound); the C library's sleep would
// block the page.
constexpr bool kWaitsThroughRest = true;
// The page scales the canvas itself (by whole numbers, every pixel sharp):
// the window is the picture's own size, so that the page converts no pixel
// twice.
constexpr int kWindowScale = 1;
#else
constexpr bool kStreamBufferMayWait = false;
constexpr bool kMemoryMayRunShort = true;
constexpr bool kWaitsThroughRest = false;
// Allegro's window is the picture at 2 x 2.
constexpr int kWindowScale = 2;
#endif

}  // namespace rt::platform

#endif  // RTSIM_PLATFORM_H
