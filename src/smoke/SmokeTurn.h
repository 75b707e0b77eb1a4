#pragma once

#include "store/Run.h"
#include "trace/OperationCodePreview.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>

class TurnLifecycle;

namespace LiveStudioSmoke {

// One smoke turn: the run as the history keeps it after the turn, the
// milliseconds from the send to the result, and the run's last reply.
struct Turn {
    Run run;
    qint64 ms = 0;
    QString reply;

    // Completed with a reply.
    bool ok() const;
    // The first word of each operation's detail (the tool's name), blank ones left out.
    QStringList ops() const;
};

// Called at each poll while the turn's run prepares a file write or edit:
// elapsed milliseconds, the live preview, the turn's conversation.
using CodeCallback = std::function<QCoro::Task<>(qint64 elapsedMs, OperationCodePreview preview, QUuid conversation)>;

// Types prompt into the composer of the selected conversation and presses
// send on turns, then follows the run until it ends, keeping the
// conversation selected. Past timeoutMs, or when onCode throws or the wait is
// cancelled, the run is stopped, given up to 2 seconds to wind down, and the
// error thrown. Times are read on Clock::current().
QCoro::Task<Turn> send(QString prompt, TurnLifecycle& turns, qint64 timeoutMs, CodeCallback onCode = {});

// "模型回合超过 N 秒。" with N the whole seconds of the limit.
QString timeoutMessage(qint64 timeoutMs);

}  // namespace LiveStudioSmoke
