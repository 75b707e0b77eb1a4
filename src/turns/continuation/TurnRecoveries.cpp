#include "turns/continuation/TurnRecoveries.h"

#include "turns/TurnLifecycle.h"

TurnRecoveries::TurnRecoveries(TurnLifecycle& turns, ReplyContinuation::Services extra, QObject* parent)
    : QObject(parent), m_turns(&turns)
{
    TurnLifecycle* road = &turns;
    Workspace& workspace = turns.workspace();

    MessageVersions::Services resend;
    resend.submit = [road](Message revision, QString text) { return road->submit(false, std::move(revision), std::move(text)); };
    resend.stop = [road] { road->stop(); };
    resend.runEnded = [road](QUuid conversation) { return road->runEnded(conversation); };
    m_versions = std::make_unique<MessageVersions>(workspace, std::move(resend));

    extra.submit = [road](QString text) { return road->submit(false, std::nullopt, std::move(text)); };
    extra.startSession = [road](QUuid conversation, QString title, QUuid continuingID, ReplyContinuation::Work work) {
        road->startSession(conversation, title, false, false, std::move(work), continuingID);
    };
    m_continuation = std::make_unique<ReplyContinuation>(workspace, std::move(extra));

    ReplyContinuation* continuation = m_continuation.get();
    turns.setReplyContinuation([continuation] { return continuation->resumableReplyID(); },
                               [continuation](QUuid reply) { continuation->continueReply(reply); });
}

TurnRecoveries::~TurnRecoveries()
{
    if (m_turns)
        m_turns->setReplyContinuation({}, {});
}
