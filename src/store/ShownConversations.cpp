#include "store/ShownConversations.h"

#include "store/RunOperationsPending.h"

#include <utility>

ShownConversations::ShownConversations(QObject* owner, std::function<void(const ShownConversations&)> due)
    : QObject(owner)
{
    m_due.setSingleShot(true);
    // Long enough for the rows of the conversation left, and their copies of the runs, to be gone.
    m_due.setInterval(1000);
    connect(&m_due, &QTimer::timeout, this, [this, due = std::move(due)] { due(*this); });
}

void ShownConversations::shown(const std::optional<QUuid>& conversation)
{
    m_due.start();
    if (!conversation)
        return;
    m_recent.removeOne(*conversation);
    m_recent.prepend(*conversation);
    if (m_recent.size() > kept)
        m_recent.resize(kept);
}

bool ShownConversations::keeps(const Run& run, const std::function<bool(const QUuid&)>& keep) const
{
    return m_recent.contains(run.conversation) || (keep && keep(run.conversation));
}

qsizetype ShownConversations::release(History& history, const std::function<bool(const QUuid&)>& keep) const
{
    // Read first: a list shared with a save's snapshot is copied only when needed.
    const QList<Run>& runs = std::as_const(history.runs);
    QList<qsizetype> decoded;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const RunOperations& operations = runs.at(i).operations;
        // Those that failed to be read back stay as they are, for a save to keep their file.
        if (operations.pending() && !operations.isUndecoded() && !operations.awaitsCopy() && !keeps(runs.at(i), keep))
            decoded.append(i);
    }
    qsizetype released = 0;
    for (const qsizetype i : decoded) {
        RunOperations& operations = history.runs[i].operations;
        // The same bytes again, undecoded; copies of the run keep what they hold.
        if (std::shared_ptr<runoperations::Pending> again = runoperations::undecodedAgain(*operations.pending())) {
            operations = RunOperations::deferred(std::move(again));
            ++released;
        }
    }
    return released;
}
