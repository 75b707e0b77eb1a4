#pragma once

#include <QList>
#include <QString>

// The pages of the settings center, in sidebar order.
enum class SettingsPage { general, skins, connections, access, extensions, archive };

namespace settingspage {
QList<SettingsPage> allCases();
QString title(SettingsPage page);
QString keywords(SettingsPage page);
// Trimmed query empty, or contained in "title keywords" ignoring case.
bool matches(SettingsPage page, const QString& query);
}  // namespace settingspage

// The settings center's state, owned by the main window.
struct SettingsCenterState {
    bool isPresented = false;
    SettingsPage page = SettingsPage::general;
    QString query;

    bool operator==(const SettingsCenterState&) const = default;
    QList<SettingsPage> matches() const;
    // A new search text: the page stays when it still matches, else the first match.
    void changeQuery(const QString& text);
    // What every opener assigns.
    static SettingsCenterState opened(SettingsPage page) { return {true, page, QString()}; }
};
