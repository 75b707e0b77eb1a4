/*
 * Checks how interface choices are read from a store and how a change travels between objects
 * bound to it. The first test puts at most one raw value into an empty in-memory store, builds the
 * settings on it and reads the choice back as text. The second binds two settings objects to one
 * store and a third to another, writes through one and listens on the others.
 */
#include "platform/UserDefaults.h"
#include "ui/kit/InterfaceSettings.h"
#include "skins/SkinChoice.h"

#include <gtest/gtest.h>

namespace {

struct StoredRow {
    const char* name;
    QString key;
    // Without a value the key is never written, so the row reads the default; this differs from
    // storing a value that is not recognised.
    std::optional<QVariant> stored;
    QString read;
};

// Each stored choice read back as its raw text.
QString readBack(const InterfaceSettings& settings, const QString& key)
{
    if (key == InterfaceSettings::layoutKey)
        return interfaceLayoutRawValue(settings.interfaceLayout());
    if (key == InterfaceSettings::followUpKey)
        return followUpDeliveryRawValue(settings.followUpDelivery());
    if (key == InterfaceSettings::sendShortcutKey)
        return sendShortcutRawValue(settings.sendShortcut());
    if (key == skinchoice::key)
        return settings.skinID();
    // QString::number keeps six significant digits by default, so 0.46 reads as "0.46" and not as
    // a long binary fraction.
    if (key == InterfaceSettings::splitFractionKey)
        return QString::number(settings.browserSplitFraction());
    if (key == InterfaceSettings::libraryGridKey)
        return settings.libraryGrid() ? QStringLiteral("true") : QStringLiteral("false");
    // Whatever key matched nothing above ends here, so a row for a new key needs its own branch or
    // it would silently read the templates choice.
    return settings.libraryTemplates() ? QStringLiteral("true") : QStringLiteral("false");
}

TEST(InterfaceSettings, StoredChoicesReadAsTheirCaseOrTheDefault)
{
    // Unknown text falls back to the same default as an absent key. Matching is case-sensitive:
    // "queue" is read as queue, but "Queue" falls back to "steer".
    const StoredRow rows[] = {
        {"layoutAbsent", InterfaceSettings::layoutKey, std::nullopt, "daily"},
        {"layoutEngineering", InterfaceSettings::layoutKey, QVariant("softwareEngineering"), "softwareEngineering"},
        {"layoutUnknown", InterfaceSettings::layoutKey, QVariant("compact"), "daily"},
        {"followUpAbsent", InterfaceSettings::followUpKey, std::nullopt, "steer"},
        {"followUpQueue", InterfaceSettings::followUpKey, QVariant("queue"), "queue"},
        {"followUpUnknown", InterfaceSettings::followUpKey, QVariant("Queue"), "steer"},
        {"sendAbsent", InterfaceSettings::sendShortcutKey, std::nullopt, "enter"},
        {"sendCommand", InterfaceSettings::sendShortcutKey, QVariant("cmdEnter"), "cmdEnter"},
        {"sendUnknown", InterfaceSettings::sendShortcutKey, QVariant("returnKey"), "enter"},
        {"skinAbsent", skinchoice::key, std::nullopt, "classic"},
        {"skinStored", skinchoice::key, QVariant("sage"), "sage"},
        {"fractionAbsent", InterfaceSettings::splitFractionKey, std::nullopt, "0.46"},
        {"fractionStored", InterfaceSettings::splitFractionKey, QVariant(0.6), "0.6"},
        {"gridAbsent", InterfaceSettings::libraryGridKey, std::nullopt, "false"},
        {"templatesAbsent", InterfaceSettings::libraryTemplatesKey, std::nullopt, "true"},
        {"templatesOff", InterfaceSettings::libraryTemplatesKey, QVariant(false), "false"},
    };
    for (const StoredRow& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryUserDefaults defaults;
        // The value goes in before the settings are built, so each row tests reading what was
        // already stored.
        if (row.stored)
            defaults.setValue(row.key, *row.stored);
        const InterfaceSettings settings(defaults);
        EXPECT_EQ(readBack(settings, row.key), row.read);
    }
}

TEST(InterfaceSettings, AWriteThroughOneBindingIsHeardByEveryBindingOfTheSameStore)
{
    MemoryUserDefaults defaults;
    MemoryUserDefaults elsewhere;
    InterfaceSettings window(defaults);
    InterfaceSettings settingsCenter(defaults);
    InterfaceSettings otherStore(elsewhere);
    QStringList heard;
    QObject::connect(&window, &InterfaceSettings::changed, [&](const QString& key) { heard.append(key); });
    QObject::connect(&otherStore, &InterfaceSettings::changed, [&](const QString& key) { heard.append("other " + key); });

    // The write goes through the object nobody listens to, so whatever is heard has come by way of
    // the shared store.
    settingsCenter.setInterfaceLayout(InterfaceLayout::softwareEngineering);
    EXPECT_EQ(window.interfaceLayout(), InterfaceLayout::softwareEngineering);
    EXPECT_EQ(defaults.string(InterfaceSettings::layoutKey), QStringLiteral("softwareEngineering"));
    // The list must hold this one key: a second signal, or an "other " entry from the separate
    // store, would make it differ.
    EXPECT_EQ(heard, QStringList{InterfaceSettings::layoutKey});
    EXPECT_EQ(otherStore.interfaceLayout(), InterfaceLayout::daily);
}

}  // namespace
