#include "ui/app/ChromeCardAttention.h"

#include "base/Text.h"
#include "platform/DesktopNotification.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"

#include <QApplication>
#include <QDBusConnection>

ChromeCardAttention::ChromeCardAttention(Workspace& workspace, QWidget* window, Services services)
    : m_workspace(workspace), m_window(window), m_services(std::move(services))
{
    if (!m_services.notify)
        m_services.notify = [](const QString& summary, const QString& body) {
            desktopnotification::show(QDBusConnection::sessionBus(), summary, body);
        };
}

bool ChromeCardAttention::concernsChrome(const RunContext& context, const Approval& card) const
{
    if (card.action.contains(QStringLiteral("Chrome")))
        return true;
    const std::optional<QUuid> owner = m_services.chromeOwner ? m_services.chromeOwner() : std::nullopt;
    return owner && owner == m_workspace.sessions().of(context).currentRun();
}

QString ChromeCardAttention::body(const Approval& card)
{
    QString text = card.action;
    if (!card.target.isEmpty())
        text += QStringLiteral("：") + text::graphemePrefix(card.target, 120);
    return text + u'\n' + hint;
}

void ChromeCardAttention::cardShown(const RunContext& context, const Approval& card)
{
    if (!concernsChrome(context, card))
        return;
    QWidget* window = m_window ? m_window->window() : nullptr;
    if (window && window->isActiveWindow())
        return;
    if (window)
        QApplication::alert(window);
    m_services.notify(summary, body(card));
}
