#pragma once

#include "base/RunContext.h"
#include "web/ChromeTabPlugin.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class TurnLifecycle;

// Keeps the chat in Chrome's side panel in step with one conversation, the
// panel conversation: each sync sends the panel a view of it (last messages,
// the streaming reply, the activity or a notice, a pending approval) through
// the "panelSync" operation, and takes back the panel's session, its answer
// to the approval and at most one new message, which becomes a user message
// and an ordinary agent turn of its own run. Main thread only.
class ChromePanelSync : public QObject {
    Q_OBJECT

public:
    using Exchange = std::function<QCoro::Task<QString>(QString op, ChromeTabPlugin::Arguments arguments)>;

    static inline const QString runningNotice = QStringLiteral("桌面端还有任务正在运行，请稍后重新发送。");
    static inline const QString modelNotice = QStringLiteral("请在 Tamsel 桌面端连接并选择模型后重新发送。");
    static constexpr qint64 pollIntervalMs = 850;

    ChromePanelSync(TurnLifecycle& turns, std::shared_ptr<const ChromeTabPlugin> plugin, QObject* parent = nullptr);
    ~ChromePanelSync() override;

    // One round trip; never fails. exchange defaults to the bridge.
    QCoro::Task<> sync();
    QCoro::Task<> sync(Exchange exchange);
    // The poll: a sync every 0.85 s after the last one ends, on the clock,
    // while the bridge socket exists; without it the panel session ends.
    // Runs until this object goes.
    void startPolling();

    // The panel session served now, none without one (the run loop's check).
    std::optional<QString> servedSession() const;

    const QString& panelSession() const { return m_session; }
    const QString& panelAck() const { return m_ack; }
    const QString& panelNotice() const { return m_notice; }
    const std::optional<QUuid>& panelChat() const { return m_chat; }
    const std::optional<QUuid>& panelRun() const { return m_run; }

private:
    QCoro::Task<> poll();
    void endPanelSession();
    void take(const QString& text, const QString& session);

    TurnLifecycle& m_turns;
    std::shared_ptr<const ChromeTabPlugin> m_plugin;
    QString m_session;
    QString m_ack;
    QString m_notice;
    std::optional<QUuid> m_chat;
    std::optional<QUuid> m_run;
    std::optional<RunContext> m_runContext;  // the context of the panel run
    CancellationToken m_alive;               // cancelled when this object goes
    bool m_polling = false;
};
