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

void update(Workspace& workspace, const RunContext* context, const QString& status,
            const std::optional<QString>& step)
{
    WorkspaceSessions& sessions = workspace.sessions();
    const std::optional<QUuid> runID = sessions.currentRun(context);
    if (!runID || !workspace.history().run(*runID))
        return;
    workspace.modifyHistory([&](History& history) {
        Run* run = history.run(*runID);
        run->status = status;
        if (step)
            run->steps.append(*step);
    });
    if (step) {
        sessions.flushStreamFrame(true, context);
        StreamFrame frame = sessions.runFrame(context);
        frame.activity = *step;
        sessions.setRunFrame(frame, context);
    }
    async::launch(save(&workspace));
}

}  // namespace runprogress
