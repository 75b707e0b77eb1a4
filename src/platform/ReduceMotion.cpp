/*
 * Answers from an override when one is set, else from a GNOME setting read once and kept, so a
 * change made while the program runs isn't seen.
 */
#include "platform/ReduceMotion.h"

#include "platform/GioLibrary.h"

#include <optional>

namespace reducemotion {

namespace {

// Unset differs from false: an override of false also hides the desktop's setting. It has no lock.
std::optional<bool>& forced()
{
    static std::optional<bool> value;
    return value;
}

bool read()
{
    const GioLibrary* gio = gioLibrary();
    if (!gio)
        return false;
    GSettingsSchemaSource* source = gio->g_settings_schema_source_get_default();
    if (!source)
        return false;
    GSettingsSchema* schema = gio->g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (!schema)
        return false;
    // Both schema and key are checked first because GSettings aborts the process when either is
    // missing.
    const bool known = gio->g_settings_schema_has_key(schema, "enable-animations");
    gio->g_settings_schema_unref(schema);
    if (!known)
        return false;
    GSettings* settings = gio->g_settings_new("org.gnome.desktop.interface");
    const bool animations = gio->g_settings_get_boolean(settings, "enable-animations");
    gio->g_object_unref(settings);
    return !animations;
}

// Read once, by whichever thread asks first.
bool systemValue()
{
    static const bool value = read();
    return value;
}

}  // namespace

bool enabled()
{
    if (forced())
        return *forced();
    return systemValue();
}

void prepare()
{
    // Fills the static value, so a later enabled() doesn't wait for gio.
    systemValue();
}

void setOverride(bool reduce)
{
    forced() = reduce;
}

}  // namespace reducemotion
