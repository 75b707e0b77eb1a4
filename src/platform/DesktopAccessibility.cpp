#include "platform/DesktopAccessibility.h"

#include <gio/gio.h>

namespace desktopaccessibility {

namespace {

std::function<bool()>& motionReader()
{
    static std::function<bool()> reader;
    return reader;
}

std::function<bool()>& transparencyReader()
{
    static std::function<bool()> reader;
    return reader;
}

bool animationsDisabled()
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return false;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (!schema)
        return false;
    const bool readable = g_settings_schema_has_key(schema, "enable-animations");
    g_settings_schema_unref(schema);
    if (!readable)
        return false;
    GSettings* settings = g_settings_new("org.gnome.desktop.interface");
    const bool enabled = g_settings_get_boolean(settings, "enable-animations");
    g_object_unref(settings);
    return !enabled;
}

}  // namespace

bool reduceMotion()
{
    return motionReader() ? motionReader()() : animationsDisabled();
}

bool reduceTransparency()
{
    return transparencyReader() ? transparencyReader()() : false;
}

void setReaders(std::function<bool()> reduceMotion, std::function<bool()> reduceTransparency)
{
    motionReader() = std::move(reduceMotion);
    transparencyReader() = std::move(reduceTransparency);
}

}  // namespace desktopaccessibility
