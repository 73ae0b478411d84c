/*
 * The library's one door to Allegro 4, the desktop library underneath:
 * every file of the library that calls Allegro includes it through here
 * (or through a private header that does), and no public header does, so
 * that a program sees rtsim's names and none of Allegro's.
 *
 * What the library uses of Allegro outside the X11 files: the system
 * (install_allegro, which allegro_init is, and set_window_title), the
 * timer (install_timer, install_int_ex, rest), the keyboard (install_keyboard,
 * the key array and its KEY_ codes), the display (set_gfx_mode, gfx_driver's
 * w and h, screen, set_palette_range, clear_to_color, set_close_button_callback,
 * select_mouse_cursor, enable_hardware_cursor, set_display_switch_mode),
 * memory bitmaps (create_bitmap, destroy_bitmap, clear_bitmap,
 * acquire_bitmap, release_bitmap, stretch_blit and the BITMAP fields w, h
 * and line), the configuration that the sound's start reads or overrides
 * (get_config_string, override_config_data, override_config_file) and the
 * sound (reserve_voices, install_sound, remove_sound, play_audio_stream,
 * stop_audio_stream, get_audio_stream_buffer, free_audio_stream_buffer, voice_get_position). With RTSIM_X11 on, the X11 files reach
 * further, into Allegro's X driver and Xlib (runtime/x11.h).
 *
 * C++ only; for the library's own files and the tests.
 */
#ifndef RTSIM_PLATFORM_H
#define RTSIM_PLATFORM_H

#include <allegro.h>

#endif  // RTSIM_PLATFORM_H
