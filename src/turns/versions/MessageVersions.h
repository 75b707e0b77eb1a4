#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <functional>

class Workspace;
struct Message;

// Edit-and-resend of the user's own messages and the switch between the
// branches it leaves. Both act on the selected conversation. Main thread only.
class MessageVersions : public QObject {
    Q_OBJECT

public:
    struct Services {
        // Submits the revision with the edited text as a new turn, not queued;
        // true when the turn was taken.
        std::function<QCoro::Task<bool>(Message revision, QString text)> submit;
        // Stops the selected conversation's run.
        std::function<void()> stop;
        // Returns once the conversation's running task has ended.
        std::function<QCoro::Task<>(QUuid conversation)> runEnded;
    };

    MessageVersions(Workspace& workspace, Services services, QObject* parent = nullptr);

    // Puts the branch from the message aside at once and sends the edit as
    // its next version. True when the resend was taken (now, or once the
    // conversation's running task has stopped); false when nothing happened:
    // a refused submit puts the conversation back as it was.
    QCoro::Task<bool> resendEdited(QUuid message, QUuid conversation, QString text);
    // Whether resendEdited would take this resend: the shown, non-demo
    // conversation, one of its user's messages, and a text (or images or
    // attached text left to send).
    bool mayResend(const QUuid& message, const QUuid& conversation, const QString& text) const;

    // Shows the branch of the anchor message numbered version, the shown one
    // put aside in its place, and saves; a failed save undoes the swap. False
    // when nothing changed.
    QCoro::Task<bool> selectMessageVersion(QUuid message, qint64 version);

    static inline const QString switchedNotice = QStringLiteral("对话已切换，请重新确认修改。");

private:
    bool hasRunningTask(const QUuid& conversation) const;
    QCoro::Task<> resendAfterStop(QUuid message, QUuid conversation, QString text);

    QPointer<Workspace> m_workspace;
    Services m_services;
};
