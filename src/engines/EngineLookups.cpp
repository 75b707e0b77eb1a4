/*
 * Runs the blocking folder searches on a separate thread pool and hands the results back to the
 * awaiting coroutine. Both lookups first reduce the locations to plain data with folders(), then
 * work only on copies captured by the task.
 */
#include "engines/EngineLookups.h"

#include "base/KeptPool.h"

#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace enginelookups {

namespace {

QThreadPool* pool()
{
    // Both lookups share this one pool, created on first use.
    static QThreadPool* const threads = keptpool::make(2);
    return threads;
}

// What the lookups read, without the hooks that belong to the caller's thread.
EngineLocations folders(const EngineLocations& locations)
{
    // The invocation and proxy hooks stay empty in the copy; neither EngineLocations::binary() nor
    // engineinstall::command() calls them.
    EngineLocations copy;
    copy.home = locations.home;
    copy.systemPaths = locations.systemPaths;
    copy.bundledCodex = locations.bundledCodex;
    return copy;
}

}  // namespace

QCoro::Task<std::optional<QString>> binary(EngineLocations locations, OfficialCLIEngine engine)
{
    co_return co_await QtConcurrent::run(pool(), [plain = folders(locations), engine] { return plain.binary(engine); });
}

QCoro::Task<QMap<OfficialCLIEngine, QString>> commands(EngineLocations locations, engineinstall::Sources sources)
{
    co_return co_await QtConcurrent::run(pool(), [plain = folders(locations), sources = std::move(sources)] {
        // Built wholly on the pool thread, with one entry for each engine in allCases().
        QMap<OfficialCLIEngine, QString> out;
        for (OfficialCLIEngine engine : officialengine::allCases())
            out.insert(engine, engineinstall::command(plain, engine, sources));
        return out;
    });
}

}  // namespace enginelookups
