#pragma once

#include "platform/SystemLibrary.h"

// Casts between GObject types stay plain casts: a checked cast would call
// into libgobject directly.
#ifndef G_DISABLE_CAST_CHECKS
#define G_DISABLE_CAST_CHECKS
#endif
// glib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <atspi/atspi.h>
#pragma pop_macro("signals")

// What the app calls of libatspi and gobject (glib itself is the toolkit's
// and is called directly): other applications' accessible trees.
#define TAMSEL_ATSPI_FUNCTIONS(X) \
    X(atspi_accessible_get_accessible_id) \
    X(atspi_accessible_get_action_iface) \
    X(atspi_accessible_get_attributes) \
    X(atspi_accessible_get_child_at_index) \
    X(atspi_accessible_get_child_count) \
    X(atspi_accessible_get_component_iface) \
    X(atspi_accessible_get_description) \
    X(atspi_accessible_get_editable_text_iface) \
    X(atspi_accessible_get_name) \
    X(atspi_accessible_get_parent) \
    X(atspi_accessible_get_process_id) \
    X(atspi_accessible_get_relation_set) \
    X(atspi_accessible_get_role) \
    X(atspi_accessible_get_state_set) \
    X(atspi_accessible_get_text_iface) \
    X(atspi_action_do_action) \
    X(atspi_action_get_action_name) \
    X(atspi_action_get_n_actions) \
    X(atspi_component_get_extents) \
    X(atspi_editable_text_set_text_contents) \
    X(atspi_get_desktop) \
    X(atspi_init) \
    X(atspi_relation_get_n_targets) \
    X(atspi_relation_get_relation_type) \
    X(atspi_relation_get_target) \
    X(atspi_set_timeout) \
    X(atspi_state_set_contains) \
    X(atspi_text_get_character_count) \
    X(atspi_text_get_text) \
    X(g_object_ref) \
    X(g_object_unref)

struct AtspiLibrary {
    TAMSEL_ATSPI_FUNCTIONS(TAMSEL_LIBRARY_FUNCTION)
};

// libatspi, opened on the first call; null when it or a function is missing.
const AtspiLibrary* atspiLibrary();
