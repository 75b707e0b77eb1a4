#include "ui/app/ChromeCardAttention.h"

#include "base/Text.h"
#include "platform/NotificationActions.h"
#include "store/ConversationActions.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"

#include <QApplication>
#include <QDBusConnection>

ChromeCardAttention::ChromeCardAttention(Workspace& workspace, QWidget* window, Services services)
    : m_workspace(workspace), m_window(window), m_services(std::move(services))
{
    if (!m_services.notify) {
        // Made at the first notice, which it follows the service's signals for
        // before sending: not while the window is built.
        m_services.notify = [this](const QString& summary, const QString& body, std::function<void()> onClick) {
            if (!m_notifications)
                m_notifications = std::make_unique<NotificationActions>(QDBusConnection::sessionBus());
            m_notifications->show(summary, body, std::move(onClick));
        };
    }
}

ChromeCardAttention::~ChromeCardAttention() = default;

bool ChromeCardAttention::concernsChrome(const RunContext& context, const Approval& card) const
{
    if (card.action.contains(QStringLiteral("Chrome")))
        return true;
    const std::optional<QUuid> owner = m_services.chromeOwner ? m_services.chromeOwner() : std::nullopt;
    return owner && owner == m_workspace.sessions().of(context).currentRun();
}

QString ChromeCardAttention::body(const Approval& card)
{
    // A model's long reason stands for the action at the login's card: cut like the tab's name.
    QString text = text::shortened(card.action, 120);
    if (!card.target.isEmpty())
        text += QStringLiteral("：") + text::shortened(card.target, 120);
    return text + u'\n' + (card.loginHandoff ? loginHint : hint);
}

void ChromeCardAttention::showCard(const QUuid& conversation)
{
    QWidget* window = m_window ? m_window->window() : nullptr;
    if (!window)
        return;
    ConversationActions::of(m_workspace).select(conversation);
    window->show();
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

void ChromeCardAttention::cardShown(const RunContext& context, const Approval& card)
{
    if (!concernsChrome(context, card))
        return;
    // The side panel, in front in Chrome, shows the card and takes its answer.
    if (m_services.panelShows && m_services.panelShows(context.conversationId))
        return;
    QWidget* window = m_window ? m_window->window() : nullptr;
    if (window && window->isActiveWindow())
        return;
    if (window)
        QApplication::alert(window);
    const QUuid conversation = context.conversationId;
    m_services.notify(summary, body(card), [this, conversation] { showCard(conversation); });
}
