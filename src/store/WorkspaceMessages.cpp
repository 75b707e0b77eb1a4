// Adding a turn's messages to a conversation, and the run the window shows.
#include "store/Workspace.h"

#include "base/Async.h"
#include "store/RunStatus.h"
#include "store/WorkspaceSessions.h"

namespace {
// Wraps persist() as a Task without a result, the form launched below when nobody waits for the
// save.
QCoro::Task<> save(Workspace* workspace)
{
    co_await workspace->persist();
}
}  // namespace

void Workspace::append(Message message, const QUuid& conversation, const RunContext* context)
{
    if (!m_history.conversation(conversation))
        return;
    const ConversationSession& session = m_sessions->runOrShown(context).session();
    if (!message.fromUser) {
        // The speaker comes from the task the session is taking; a user's message gets neither
        // speaker nor run id.
        if (session.takingTask) {
            message.speaker = session.takingTask->value(QStringLiteral("name")).toString();
            message.speakerID = session.speakerID();
        }
        if (const std::optional<QUuid> runID = session.currentRun) {
            message.runID = *runID;
            const Run* run = m_history.run(*runID);
            // A reply that was cut off or whose run failed leaves the files unclaimed for a later
            // message. A missing run record does not count as failed.
            const bool claimsFiles = !message.interrupted.value_or(false) && (!run || run->status != runstatus::failed);
            if (claimsFiles) {
                for (OutputFile& file : m_history.files) {
                    // Files that already have a message keep it, so the first claiming reply of a
                    // run owns them.
                    if (file.conversation == conversation && file.runID == *runID && !file.messageID)
                        file.messageID = message.id;
                }
            }
        }
    }
    modifyHistory([&](History& history) { history.conversation(conversation)->messages.append(message); });
    async::launch(save(this));
}

// Null as well when the running run belongs to a conversation other than the selected one.
const Run* Workspace::visibleRun() const
{
    const Run* run = m_sessions->shown().running();
    if (!run || !m_selected || run->conversation != *m_selected)
        return nullptr;
    return run;
}
