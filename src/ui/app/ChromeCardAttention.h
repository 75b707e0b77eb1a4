#pragma once

#include "base/RunContext.h"
#include "trace/Approval.h"

#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class Workspace;

// Tells the user where a card of a Chrome task waits while Chrome, which
// each acting tool brings to the front, covers the app: the main window's
// urgency hint and a desktop notification naming the card. Nothing when the
// app's window is the active one.
class ChromeCardAttention {
public:
    static inline const QString summary = QStringLiteral("Tamsel 正在等你确认");
    static inline const QString hint = QStringLiteral("请回到 Tamsel 窗口，在对话中选择「允许」或「拒绝」。");

    struct Services {
        // The run that holds Chrome now (the UI automation lock's Chrome owner).
        std::function<std::optional<QUuid>()> chromeOwner;
        // Sends a desktop notification; default: the freedesktop service on the session bus.
        std::function<void(const QString& summary, const QString& body)> notify;
    };

    ChromeCardAttention(Workspace& workspace, QWidget* window, Services services);

    // A card of a Chrome tool, or any card of the run that holds Chrome.
    bool concernsChrome(const RunContext& context, const Approval& card) const;
    // Called as the card starts to wait.
    void cardShown(const RunContext& context, const Approval& card);

    static QString body(const Approval& card);

private:
    Workspace& m_workspace;
    QPointer<QWidget> m_window;
    Services m_services;
};
