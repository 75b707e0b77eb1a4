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
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

// What the app calls of gio and gobject (glib itself is the toolkit's and is
// called directly): the settings the desktop keeps, installed applications
// and their launching.
#define TAMSEL_GIO_FUNCTIONS(X)                 \
    X(g_object_unref)                           \
    X(g_type_check_instance_is_a)               \
    X(g_settings_schema_source_get_default)     \
    X(g_settings_schema_source_lookup)          \
    X(g_settings_schema_has_key)                \
    X(g_settings_schema_unref)                  \
    X(g_settings_new)                           \
    X(g_settings_get_boolean)                   \
    X(g_settings_get_string)                    \
    X(g_settings_get_int)                       \
    X(g_settings_get_child)                     \
    X(g_app_info_get_default_for_uri_scheme)    \
    X(g_app_info_launch_uris)                   \
    X(g_app_info_get_all)                       \
    X(g_app_info_get_id)                        \
    X(g_app_info_get_name)                      \
    X(g_app_info_get_executable)                \
    X(g_app_info_should_show)                   \
    X(g_desktop_app_info_get_type)              \
    X(g_desktop_app_info_new)                   \
    X(g_desktop_app_info_new_from_filename)     \
    X(g_desktop_app_info_get_startup_wm_class)  \
    X(g_desktop_app_info_get_filename)          \
    X(g_desktop_app_info_get_nodisplay)         \
    X(g_desktop_app_info_get_is_hidden)         \
    X(g_desktop_app_info_launch_uris_as_manager) \
    X(g_type_ensure)                            \
    X(g_type_class_ref)                         \
    X(g_type_class_unref)                       \
    X(g_task_get_type)                          \
    X(g_memory_input_stream_get_type)           \
    X(g_dbus_connection_flags_get_type)         \
    X(g_dbus_capability_flags_get_type)         \
    X(g_dbus_auth_observer_get_type)            \
    X(g_dbus_connection_get_type)               \
    X(g_dbus_proxy_get_type)                    \
    X(g_socket_family_get_type)                 \
    X(g_socket_type_get_type)                   \
    X(g_socket_protocol_get_type)               \
    X(g_socket_address_get_type)                \
    X(g_socket_get_type)

struct GioLibrary {
    TAMSEL_GIO_FUNCTIONS(TAMSEL_LIBRARY_FUNCTION)

    // Whether object is a desktop entry's application info.
    bool isDesktopAppInfo(gpointer object) const
    {
        return object && g_type_check_instance_is_a(static_cast<GTypeInstance*>(object), g_desktop_app_info_get_type());
    }
};

// libgio, opened on the first call, with the types its users on several
// threads share made before any of them goes on; null when it or a function
// is missing. Every first use of gio, libsecret's too, comes through here.
const GioLibrary* gioLibrary();
