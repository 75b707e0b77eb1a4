#pragma once

#include "desktop/DesktopPermissionStore.h"
#include "ui/desktop/PermissionCard.h"

#include <functional>

// The card of one pending desktop permission request: decline cancels it,
// accept starts the authorisation (the session's prompt first, then its
// settings). The card follows the entry's form.
class DesktopPermissionNotice : public PermissionCard {
    Q_OBJECT

public:
    // openSettings opens the desktop's settings for a permission; false when none exist.
    using OpenSettings = std::function<bool(DesktopPermission)>;

    DesktopPermissionNotice(const SkinPalette& skin, DesktopPermissionStore& requests,
                            DesktopPermissionStore::Pending item, OpenSettings openSettings = {},
                            QWidget* parent = nullptr);

    static Text textFor(const DesktopPermissionStore::Pending& item, bool settingsMissing);
    const DesktopPermissionStore::Pending& item() const { return m_item; }
    // Takes the entry's current form from the store.
    void refresh();

private:
    DesktopPermissionStore& m_requests;
    DesktopPermissionStore::Pending m_item;
    OpenSettings m_openSettings;
    bool m_settingsMissing = false;
};
