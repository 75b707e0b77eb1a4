#pragma once

#include "turns/continuation/ReplyContinuation.h"
#include "turns/versions/MessageVersions.h"

#include <QObject>
#include <QPointer>
#include <memory>

class TurnLifecycle;

// Edit-and-resend with its versions and the two recoveries of a broken
// reply, wired to the turn road: resends and "继续" are submitted through it,
// continuations run as its sessions, and its send continues a cut-off reply.
class TurnRecoveries : public QObject {
    Q_OBJECT

public:
    // extra: what the road does not supply (roles, attachments, image content).
    explicit TurnRecoveries(TurnLifecycle& turns, ReplyContinuation::Services extra = {}, QObject* parent = nullptr);
    ~TurnRecoveries() override;

    MessageVersions& versions() const { return *m_versions; }
    ReplyContinuation& continuation() const { return *m_continuation; }

private:
    QPointer<TurnLifecycle> m_turns;
    std::unique_ptr<MessageVersions> m_versions;
    std::unique_ptr<ReplyContinuation> m_continuation;
};
