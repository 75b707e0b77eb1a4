// Preloaded into a test's child: the registration of the bus connection's
// type lingers, so that another thread's class initialisation that asks for
// that type meets it half made, as a loaded machine can make it meet it.
#include <dlfcn.h>
#include <glib-object.h>

#include <cstring>
#include <unistd.h>

extern "C" void g_type_add_interface_static(GType type, GType interface, const GInterfaceInfo* info)
{
    // Opened with the app's gio, not in the global scope.
    void* gobject = ::dlopen("libgobject-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    using Add = void (*)(GType, GType, const GInterfaceInfo*);
    using Name = const char* (*)(GType);
    const auto add = reinterpret_cast<Add>(::dlsym(gobject, "g_type_add_interface_static"));
    const auto name = reinterpret_cast<Name>(::dlsym(gobject, "g_type_name"));
    if (std::strcmp(name(type), "GDBusConnection") == 0)
        ::usleep(300000);
    add(type, interface, info);
}
