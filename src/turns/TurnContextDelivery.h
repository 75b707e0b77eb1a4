#pragma once

#include "provider/ModelChoice.h"
#include "store/ComposerContextChip.h"
#include "store/QueuedTurn.h"
#include "studio/StudioContext.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>

class TurnLifecycle;

// A turn with context chips: what it was built from, captured at submission.
struct ContextTurn {
    QueuedTurn turn;
    QList<ComposerContextChip> chips;
    QString composerText;
    QList<QUrl> attachments;
    std::optional<QUuid> runToSteer;
    std::optional<ModelChoice> choice;
    bool queue = false;
};

// The delivery of a turn with context chips: its chips are resolved, their
// documents appended to the request text, and the turn delivered only while
// nothing it was built from changed. Part of one TurnLifecycle; main thread only.
class TurnContextDelivery {
public:
    explicit TurnContextDelivery(TurnLifecycle& turns) : m_turns(turns) {}

    QCoro::Task<> deliver(ContextTurn job, StudioContext context);

private:
    TurnLifecycle& m_turns;
};
