/*
 * Finds out which engines are installed, their versions, whether they are logged in and which
 * models they offer. discover starts one inspect per engine and waits until all have reported.
 * inspect works in stages, from the binary look-up and the version probe to a credential file or a
 * command that shows the login state, and returns as soon as a stage settles the result. The
 * program runs go through probeRun, which turns a thrown error into nullopt. A ready record can
 * then be made into an APIConnection by connection.
 */
#include "engines/EngineInspection.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "base/IcuRegex.h"
#include "base/OneShotWait.h"
#include "engines/CLIProcess.h"
#include "engines/EngineCatalog.h"
#include "engines/EngineCommandLine.h"
#include "engines/EngineFiles.h"
#include "engines/EngineLookups.h"
#include "engines/EngineTable.h"

#include <QSet>
#include <QUuid>
#include <memory>

namespace {

const QString kNotLoggedIn = QStringLiteral("请先完成本机引擎的官方登录。");

QCoro::Task<CLISystemProxy> proxyFor(const EngineLocations& locations, std::optional<QUrl> origin, bool prefer)
{
    // A proxy function in the locations takes the place of the system look-up; origin and prefer
    // then go unused.
    if (locations.proxy)
        co_return co_await locations.proxy();
    co_return co_await CLISystemProxy::current(std::move(origin), prefer);
}

// What one probe runs and captures.
struct Probe {
    QStringList arguments;
    double timeout = 8;
    bool version = false;
    bool catalog = false;
    // The proxy probe's target when the locations give no proxy.
    std::optional<QUrl> origin;
    bool preferProxy = false;
};

// One probe run; nullopt when anything failed (proxy look-up, start, time-out, size, cancellation).
QCoro::Task<std::optional<CLIProcess::Result>> probeRun(const EngineLocations& locations, QString executable, Probe probe,
                                                   CancellationToken token)
{
    CLIProcess::Run run;
    run.executable = std::move(executable);
    run.arguments = probe.arguments;
    run.home = locations.home;
    run.timeout = probe.timeout;
    run.captureVersion = probe.version;
    run.captureCatalog = probe.catalog;
    try {
        run.proxy = co_await proxyFor(locations, probe.origin, probe.preferProxy);
        co_return co_await CLIProcess::run(locations, std::move(run), token);
    } catch (...) {
        co_return std::nullopt;
    }
}

// An empty list means there is no status command. inspect handles antigravity before it asks, so
// grok and muse are the ones left to depend on their credential file alone.
QStringList statusCheck(OfficialCLIEngine engine)
{
    switch (engine) {
    case OfficialCLIEngine::codex: return {QStringLiteral("login"), QStringLiteral("status")};
    case OfficialCLIEngine::claude: return {QStringLiteral("auth"), QStringLiteral("status")};
    case OfficialCLIEngine::gemini:
    case OfficialCLIEngine::qwen: return {QStringLiteral("--list-models")};
    case OfficialCLIEngine::kimi: return {QStringLiteral("catalog"), QStringLiteral("list"), QStringLiteral("--json")};
    case OfficialCLIEngine::antigravity:
    case OfficialCLIEngine::grok:
    case OfficialCLIEngine::muse: break;
    }
    return {};
}

// The credential file whose presence means logged in, if the engine keeps one.
std::optional<QString> credentialFile(OfficialCLIEngine engine, const QString& home)
{
    switch (engine) {
    case OfficialCLIEngine::qwen: return home + QStringLiteral("/.qwen/oauth_creds.json");
    case OfficialCLIEngine::kimi: return home + QStringLiteral("/.kimi/auth.json");
    case OfficialCLIEngine::grok: return home + QStringLiteral("/.grok/auth.json");
    case OfficialCLIEngine::muse: return enginefiles::museConfigRoot(home) + QStringLiteral("/muse/auth.json");
    default: return std::nullopt;
    }
}

}  // namespace

// Makes a new connection or extends an existing one. An existing connection keeps its id, name and
// model order, and only unknown models are appended: models a, b joined with an installation's b,
// c become a, b, c.
APIConnection CLIInstallation::connection(const std::optional<APIConnection>& existing) const
{
    if (!ready || !executable)
        throw WorkspaceError(kNotLoggedIn);
    APIConnection result;
    if (existing) {
        // An address that belongs to a different engine is refused with the same message as a
        // missing login.
        if (officialengine::fromAddress(existing->baseURL) != engine)
            throw WorkspaceError(kNotLoggedIn);
        result = *existing;
    } else {
        result.id = QUuid::createUuid();
        result.name = enginetable::displayName(engine);
        result.baseURL = officialengine::address(engine);
    }
    for (const QString& model : models)
        if (!result.models.contains(model))
            result.models << model;
    return result;
}

namespace engineinspection {

// The id is the text before the first tab, so "gemini-4-neon-high", a tab and a description give
// "gemini-4-neon-high". Lines without a tab are dropped, as are invalid ids, and a repeated id
// keeps its first place.
QStringList listedModels(const QString& text)
{
    // A carriage return followed by a line feed counts as two breaks; the empty piece between them
    // is skipped in the loop.
    static const IcuRegex breaks(QStringLiteral("[\\n\\x{000B}\\f\\r\\x{0085}\\x{2028}\\x{2029}]"));
    QStringList models;
    QSet<QString> seen;
    for (const QString& line : breaks.split(text)) {
        if (line.isEmpty() || line.startsWith(QStringLiteral("Fetching")))
            continue;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab < 0)
            continue;
        const QString id = line.left(tab);
        if (!enginecommand::validModel(id) || seen.contains(id))
            continue;
        seen.insert(id);
        models << id;
    }
    return models;
}

QCoro::Task<CLIInstallation> inspect(EngineLocations locations, OfficialCLIEngine engine, CancellationToken token)
{
    CLIInstallation record;
    record.engine = engine;
    record.executable = co_await enginelookups::binary(locations, engine);
    if (!record.executable)
        co_return record;
    const QString program = *record.executable;

    const auto version = co_await probeRun(locations, program, Probe{{QStringLiteral("--version")}, 5, true}, token);
    // Without a clean exit and a captured version the inspection stops here. The record then
    // carries the executable but no version, and the later stages don't run.
    if (!version || version->status != 0 || !version->version)
        co_return record;
    record.version = version->version;

    const auto credentials = credentialFile(engine, locations.home);
    // A regular file of at least 9 bytes counts as a login, and no status command is run. A
    // missing or smaller file isn't final: qwen and kimi still get their status command below.
    if (credentials && enginefiles::regular(*credentials, 8)) {
        record.ready = true;
        record.models = enginecatalog::catalog(engine, locations);
        co_return record;
    }

    // One command answers both questions here. Ready needs exit status 0 and at least one usable
    // id; otherwise the built-in list stands in for the models.
    if (engine == OfficialCLIEngine::antigravity) {
        const auto listing = co_await probeRun(
            locations, program, Probe{{QStringLiteral("models")}, 10, false, true, enginetable::origin(engine), true}, token);
        const QStringList listed = listing ? listedModels(listing->catalog.value_or(QString())) : QStringList();
        record.ready = listing && listing->status == 0 && !listed.isEmpty();
        record.models = record.ready ? listed : enginecatalog::catalog(engine, locations);
        co_return record;
    }

    const QStringList check = statusCheck(engine);
    if (!check.isEmpty()) {
        const auto answer = co_await probeRun(locations, program, Probe{check}, token);
        // A probe that threw gives nullopt and counts as not ready, just like a non-zero exit
        // status.
        record.ready = answer && answer->status == 0;
    }
    // Models are filled in even when the engine isn't ready; connection still refuses such a
    // record.
    record.models = enginecatalog::catalog(engine, locations);
    co_return record;
}

QCoro::Task<QList<CLIInstallation>> discover(EngineLocations locations, CancellationToken token)
{
    struct Gathering {
        QList<CLIInstallation> records;
        int pending = 0;
        OneShotWait<bool> done;
    };
    // Each launched task holds its own reference, so the counter and the list live until the last
    // task has finished with them.
    auto gathering = std::make_shared<Gathering>();
    const QList<OfficialCLIEngine> engines = officialengine::allCases();
    // The full count is set before the first launch. Counting up inside the loop would let a task
    // that finishes at once reach zero while others are still to be started.
    gathering->pending = int(engines.size());
    for (OfficialCLIEngine engine : engines) {
        // The lambda captures nothing and takes its data as parameters, which are copied into the
        // coroutine's frame. Captures would be lost with the temporary lambda while the coroutine
        // is still suspended.
        async::launch([](std::shared_ptr<Gathering> gathering, EngineLocations locations, OfficialCLIEngine engine,
                         CancellationToken token) -> QCoro::Task<> {
            CLIInstallation record;
            // Set before the try block, so a record left over from a failed inspection can still
            // be matched to its engine below.
            record.engine = engine;
            try {
                record = co_await inspect(std::move(locations), engine, std::move(token));
            } catch (...) {
                // Every engine gets its record, whatever happened.
            }
            gathering->records << std::move(record);
            if (--gathering->pending == 0)
                gathering->done.complete(true);
        }(gathering, locations, engine, token));
    }
    // If all tasks finished during the loop there is nothing left to wait for.
    if (gathering->pending > 0)
        co_await gathering->done.wait();
    // Records arrive in the order the tasks finish, so they are put back into the order of
    // allCases to give callers a stable list.
    QList<CLIInstallation> ordered;
    for (OfficialCLIEngine engine : engines) {
        for (const CLIInstallation& record : gathering->records) {
            if (record.engine == engine) {
                ordered << record;
                break;
            }
        }
    }
    co_return ordered;
}

}  // namespace engineinspection
