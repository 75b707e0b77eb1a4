#pragma once

#include "base/RunContext.h"
#include "trace/Approval.h"

#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class NotificationActions;
class Workspace;

// Tells the user where a card of a Chrome task waits while Chrome, which
// each acting tool brings to the front, covers the app: the main window's
// urgency hint and a desktop notification naming the card, which, clicked,
// brings the window to the front at the card's conversation. Nothing when
// the app's window is the active one or Chrome's side panel shows the card.
class ChromeCardAttention {
public:
    static inline const QString summary = QStringLiteral("Tamsel 正在等你确认");
    static inline const QString hint = QStringLiteral("请回到 Tamsel 窗口，在对话中选择「允许」或「拒绝」。");
    static inline const QString loginHint =
        QStringLiteral("请回到 Tamsel 窗口，在对话中选择「停止任务」或「已完成，继续」。");

    struct Services {
        // The run that holds Chrome now (the UI automation lock's Chrome owner).
        std::function<std::optional<QUuid>()> chromeOwner;
        // Whether Chrome's side panel shows the cards of this conversation now.
        std::function<bool(const QUuid& conversation)> panelShows;
        // Sends a desktop notification whose click runs onClick; default: the
        // freedesktop service on the session bus.
        std::function<void(const QString& summary, const QString& body, std::function<void()> onClick)> notify;
    };

    ChromeCardAttention(Workspace& workspace, QWidget* window, Services services);
    ~ChromeCardAttention();

    // A card of a Chrome tool, or any card of the run that holds Chrome.
    bool concernsChrome(const RunContext& context, const Approval& card) const;
    // Called as the card starts to wait.
    void cardShown(const RunContext& context, const Approval& card);

    static QString body(const Approval& card);
    // Brings the window to the front with the conversation shown.
    void showCard(const QUuid& conversation);

private:
    Workspace& m_workspace;
    QPointer<QWidget> m_window;
    Services m_services;
    std::unique_ptr<NotificationActions> m_notifications;
};
