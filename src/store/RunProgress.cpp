/*
 * Records a run's status and optional step in its history, shows the step as live activity, then
 * launches a save without waiting for it.
 */
#include "store/RunProgress.h"

#include "base/Async.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"

namespace runprogress {

namespace {

QCoro::Task<> save(Workspace* workspace)
{
    co_await workspace->persist();
}

}  // namespace

void update(Workspace& workspace, const RunContext& context, const QString& status,
            const std::optional<QString>& step)
{
    WorkspaceSessions& sessions = workspace.sessions();
    const std::optional<QUuid> runID = sessions.of(context).currentRun();
    // The lambda below uses the record without a null check, so its existence is settled here.
    if (!runID || !workspace.history().run(*runID))
        return;
    workspace.modifyHistory([&](History& history) {
        Run* run = history.run(*runID);
        run->status = status;
        if (step)
            run->steps.append(*step);
    });
    if (step) {
        // Flushed before the frame is read, because setRunFrame writes back a whole copy in which
        // only activity differs.
        sessions.of(context).flushStreamFrame(true);
        StreamFrame frame = sessions.of(context).runFrame();
        frame.activity = *step;
        sessions.of(context).setRunFrame(frame);
    }
    async::launch(save(&workspace));
}

}  // namespace runprogress
