#include "platform/GioLibrary.h"

namespace {

// GLib's type system deadlocks when a thread registering a type that has
// interfaces meets another that, initialising a class, asks for that type:
// libsecret's first service class waits for the bus connection's type while
// the settings backend, registering it, waits for the class. The types the
// bus code of gio, dconf and libsecret share are made here, on one thread.
void makeSharedTypes(const GioLibrary& gio)
{
    for (const GType type : {gio.g_task_get_type(), gio.g_memory_input_stream_get_type(),
                             gio.g_dbus_connection_flags_get_type(), gio.g_dbus_capability_flags_get_type(),
                             gio.g_dbus_auth_observer_get_type(), gio.g_socket_family_get_type(),
                             gio.g_socket_type_get_type(), gio.g_socket_protocol_get_type(),
                             gio.g_socket_address_get_type(), gio.g_socket_get_type()})
        gio.g_type_ensure(type);
    for (const GType type : {gio.g_dbus_connection_get_type(), gio.g_dbus_proxy_get_type(), gio.g_desktop_app_info_get_type()})
        gio.g_type_class_unref(gio.g_type_class_ref(type));
}

}  // namespace

const GioLibrary* gioLibrary()
{
    static const GioLibrary* const loaded = []() -> const GioLibrary* {
        static GioLibrary table;
        if (!systemlibrary::load("libgio-2.0.so.0", {TAMSEL_GIO_FUNCTIONS(TAMSEL_LIBRARY_ENTRY)}))
            return nullptr;
        makeSharedTypes(table);
        return &table;
    }();
    return loaded;
}
