/*
 * Swaps the process-wide standard defaults for an overlay and later puts the earlier ones back;
 * the saved pointer doubles as the installed flag, so a repeated install() cannot stack a second
 * overlay.
 */
#include "smoke/SmokeSettings.h"

#include "platform/UserDefaults.h"
#include "ui/kit/InterfaceSettings.h"
#include "ui/window/WindowChromeAnchor.h"

namespace LiveStudioSmoke {

void SmokeSettings::install()
{
    if (m_saved)
        return;
    m_saved = UserDefaults::standardShared();
    UserDefaults::setStandard(std::make_shared<OverlayUserDefaults>(
        m_saved, QHash<QString, QVariant>{{InterfaceSettings::layoutKey, QStringLiteral("daily")}, {WindowChromeAnchor::migratedKey, true}}));
}

void SmokeSettings::restore()
{
    if (!m_saved)
        return;
    UserDefaults::setStandard(std::move(m_saved));
    m_saved = nullptr;
}

}  // namespace LiveStudioSmoke
