#pragma once

#include "base/RunContext.h"
#include "provider/ModelChoice.h"
#include "provider/ReasoningPreferences.h"
#include "store/Conversation.h"
#include "turns/continuation/ContinuationRoles.h"
#include "turns/continuation/ContinuationText.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <functional>
#include <optional>

struct APIConnection;
class Workspace;

// The two recoveries after a reply broke off: continuing a cut-off reply in
// place (the model asked once, without tools, its text joined to the reply)
// and resuming an interrupted task by sending "继续". Both are offered only
// while the composer is empty and the selected conversation has no live run.
// Main thread only.
class ReplyContinuation : public QObject {
    Q_OBJECT

public:
    using Work = std::function<QCoro::Task<>(RunContext context)>;

    struct Services {
        // Submits text as a new turn, not queued; true when the turn was taken.
        std::function<QCoro::Task<bool>(QString text)> submit;
        // Starts a run of the conversation: its Run record titled title, its
        // session opened with continuingID and without steering, work awaited
        // in the run's task and its outcome recorded.
        std::function<void(QUuid conversation, QString title, QUuid continuingID, Work work)> startSession;
        // The model content of a message; empty: its request text or text,
        // a user message's images as data-URL parts.
        continuationtext::Content content;
        ContinuationRoles roles;
    };

    ReplyContinuation(Workspace& workspace, Services services, QObject* parent = nullptr);

    // The cut-off last reply that can be continued now.
    std::optional<QUuid> resumableReplyID() const;
    // The reply under which resuming the interrupted task is offered.
    std::optional<QUuid> resumableTaskReplyID() const;
    // Sends "继续" when reply is still the one offered.
    void resumeTask(const QUuid& reply);
    // Starts the continuation run of reply when it still qualifies.
    void continueReply(const QUuid& reply);

private:
    struct Capture {
        ModelChoice choice;
        std::optional<GPTProfile> role;
        Conversation conversation;
        ReasoningPreferences preferences;
        QUuid reply;
        QString old;
    };

    bool composerIsEmpty() const;
    bool offersNothing() const;
    std::optional<GPTProfile> speakingRole(const Conversation& conversation, const Message& reply) const;
    QJsonValue content(const Message& message) const;
    static QCoro::Task<> run(QPointer<ReplyContinuation> self, RunContext context, Capture capture);
    QCoro::Task<> ask(RunContext context, Capture capture);
    void showStreamed(const RunContext& context, const Capture& capture, const QString& streamed);
    void join(const Capture& capture, const QString& content);

    QPointer<Workspace> m_workspace;
    Services m_services;
};
