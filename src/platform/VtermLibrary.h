#pragma once

#include "platform/SystemLibrary.h"

#include <vterm.h>

// What the app calls of libvterm: the terminal emulator of the terminal panes.
#define TAMSEL_VTERM_FUNCTIONS(X) \
    X(vterm_free) \
    X(vterm_input_write) \
    X(vterm_keyboard_end_paste) \
    X(vterm_keyboard_key) \
    X(vterm_keyboard_start_paste) \
    X(vterm_keyboard_unichar) \
    X(vterm_new) \
    X(vterm_obtain_screen) \
    X(vterm_obtain_state) \
    X(vterm_output_set_callback) \
    X(vterm_screen_convert_color_to_rgb) \
    X(vterm_screen_enable_altscreen) \
    X(vterm_screen_flush_damage) \
    X(vterm_screen_get_cell) \
    X(vterm_screen_reset) \
    X(vterm_screen_set_callbacks) \
    X(vterm_screen_set_damage_merge) \
    X(vterm_set_size) \
    X(vterm_set_utf8) \
    X(vterm_state_get_default_colors)

struct VtermLibrary {
    TAMSEL_VTERM_FUNCTIONS(TAMSEL_LIBRARY_FUNCTION)
};

// libvterm, opened on the first call; null when it or a function is missing.
const VtermLibrary* vtermLibrary();
