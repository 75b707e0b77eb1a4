#include "tools/LeftConfinedRuns.h"

#include "projects/ConfinedLayer.h"
#include "store/Workspace.h"

#include <QCoroFuture>
#include <QPointer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

namespace leftconfinedruns {

namespace {

bool note(Workspace& workspace, const QList<ConfinedLayer::Left>& left, const QString& line)
{
    bool changed = false;
    for (const ConfinedLayer::Left& run : left) {
        const QUuid id(run.owner);
        if (id.isNull() || !workspace.history().run(id))
            continue;
        workspace.modifyHistory([&](History& history) { history.run(id)->steps.append(line); });
        changed = true;
    }
    return changed;
}

}  // namespace

QCoro::Task<> recover(Workspace& workspace)
{
    QPointer<Workspace> guard(&workspace);
    const QList<ConfinedLayer::Left> left = co_await QtConcurrent::run([] { return ConfinedLayer::removeLeft(); });
    if (guard && note(*guard, left, crashLine))
        co_await guard->persist();
}

void dropAtQuit(Workspace& workspace)
{
    note(workspace, ConfinedLayer::dropLive(), quitLine);
}

}  // namespace leftconfinedruns
