/*
 * Installs an engine's program for the user, either through npm into the home folder or by
 * downloading the vendor's script with curl and running it with bash. installClaimed() does the
 * work inside a private temporary folder, and command() renders the same choice of route as text,
 * both deciding through npmRoute(). Sources supplies the script addresses: the published ones
 * first, then overrides from the settings. A set shared by the whole process records the running
 * installs. The caller takes claim(), awaits installClaimed() and then calls release() itself,
 * because installClaimed() neither checks nor changes that set.
 */
#include "engines/EngineInstaller.h"

#include "base/Errors.h"
#include "base/FileError.h"
#include "engines/CLIProcess.h"
#include "engines/EngineFiles.h"
#include "engines/EngineTable.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QUuid>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace engineinstall {

namespace {

using E = OfficialCLIEngine;

// Created on first use and kept for the life of the process. The set has no lock, so
// isInstalling(), claim() and release() must not be called from several threads at once.
QSet<OfficialCLIEngine>& running()
{
    static QSet<OfficialCLIEngine> engines;
    return engines;
}

// Marks an engine's install as running for as long as it lives.
struct PrivateFolder {
    QString path;
    // Runs on return, on a throw and when a suspended coroutine is destroyed, so a downloaded
    // script goes with its folder.
    ~PrivateFolder() { QDir(path).removeRecursively(); }
};

// A provider set in the locations wins, and target and prefer are then ignored; they matter only
// for the system lookup.
QCoro::Task<CLISystemProxy> proxyFor(const EngineLocations& locations, QUrl target, bool prefer)
{
    if (locations.proxy)
        co_return co_await locations.proxy();
    co_return co_await CLISystemProxy::current(std::move(target), prefer);
}

// Fills in what npm, curl and bash have in common. The caller still has to set the proxy before
// running it.
CLIProcess::Run runOf(const EngineLocations& locations, const QString& folder, QString program, QStringList arguments, double timeout)
{
    CLIProcess::Run run;
    run.executable = std::move(program);
    run.arguments = std::move(arguments);
    run.home = locations.home;
    run.directory = folder;
    run.timeout = timeout;
    return run;
}

// Shared by npmInstall() and command(), so the line shown cannot drift from the one run. With home
// /home/u, codex gives: install -g --prefix /home/u/.local @openai/codex --no-fund --no-audit.
QStringList npmArguments(const EngineLocations& locations, const QString& package)
{
    return {QStringLiteral("install"), QStringLiteral("-g"), QStringLiteral("--prefix"), npmPrefix(locations), package,
            QStringLiteral("--no-fund"), QStringLiteral("--no-audit")};
}

// Whether the engine goes through npm when npm is there or not.
bool npmRoute(OfficialCLIEngine engine, bool hasNpm)
{
    // Codex, gemini and qwen answer true even without npm, which lets installClaimed() ask for
    // Node.js instead of looking for a script. Claude without npm takes its script. Kimi has a
    // package but is absent here, since npm is only its fallback. An engine that answers true must
    // have a package(), because callers dereference it unchecked.
    return engine == E::codex || engine == E::gemini || engine == E::qwen || (engine == E::claude && hasNpm);
}

QCoro::Task<> npmInstall(const EngineLocations& locations, OfficialCLIEngine engine, const QString& npm, const QString& package,
                         const QString& folder, const Sources& sources, CancellationToken token)
{
    // The registry address only serves to choose the proxy; it is not among npm's arguments.
    const CLISystemProxy proxy = co_await proxyFor(locations, sources.npmRegistry, false);
    CLIProcess::Run installRun = runOf(locations, folder, npm, npmArguments(locations, package), 300);
    installRun.proxy = proxy;
    const CLIProcess::Result result = co_await CLIProcess::run(locations, installRun, token);
    if (result.status != 0)
        throw WorkspaceError(QStringLiteral("npm 安装 ") + enginetable::displayName(engine) + QStringLiteral(" 失败（") +
                             QString::number(result.status) + QStringLiteral("）。请检查网络与目录权限。"));
}

// The address curl ended on is the configured script's: HTTPS on the same host and port.
bool sameSource(const QString& effective, const QUrl& script)
{
    // A missing port counts as 443, so an address without a port matches one ending in :443 but
    // not one on :8443. The path is not compared, so a redirect within the host is accepted. Empty
    // or malformed text fails isValid() and counts as a different source.
    const QUrl landed(effective.trimmed(), QUrl::StrictMode);
    return landed.isValid() && landed.scheme() == QStringLiteral("https") &&
           landed.host().compare(script.host(), Qt::CaseInsensitive) == 0 && landed.port(443) == script.port(443);
}

}  // namespace

Sources Sources::standard()
{
    Sources sources;
    // Keeps the scheme and host of the engine's origin() and sets only the path.
    const auto at = [](OfficialCLIEngine engine, const QString& path) {
        QUrl url = enginetable::origin(engine);
        url.setPath(path);
        return url;
    };
    // Codex, gemini and qwen have no entry because npmRoute() sends them through npm in every
    // case.
    sources.scripts = {
        {E::claude, at(E::claude, QStringLiteral("/install.sh"))},
        {E::antigravity, at(E::antigravity, QStringLiteral("/cli/install.sh"))},
        {E::grok, at(E::grok, QStringLiteral("/cli/install.sh"))},
        {E::muse, at(E::muse, QStringLiteral("/install.sh"))},
        {E::kimi, at(E::kimi, QStringLiteral("/kimi-code/install.sh"))},
    };
    sources.npmRegistry = QUrl(QStringLiteral("https://registry.npmjs.org/"));
    return sources;
}

Sources Sources::configured(const UserDefaults& defaults)
{
    // An unset, malformed, non-HTTPS or hostless value comes back as nullopt, and the caller then
    // keeps the published address. StrictMode makes QUrl reject malformed text instead of
    // repairing it.
    const auto address = [&defaults](const QString& key) -> std::optional<QUrl> {
        const auto text = defaults.string(key);
        if (!text)
            return std::nullopt;
        const QUrl url(text->trimmed(), QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty())
            return std::nullopt;
        return url;
    };
    Sources sources = standard();
    // Only engines that already have a published script are looked up, so a script key set for
    // codex, gemini or qwen has no effect.
    for (auto it = sources.scripts.begin(); it != sources.scripts.end(); ++it)
        if (const auto url = address(scriptKeyPrefix + officialengine::rawName(it.key())))
            it.value() = *url;
    if (const auto url = address(npmRegistryKey))
        sources.npmRegistry = *url;
    return sources;
}

std::optional<QString> package(OfficialCLIEngine engine)
{
    // Without a default label the compiler can warn when a new engine is not handled here.
    switch (engine) {
    case E::codex: return QStringLiteral("@openai/codex");
    case E::claude: return QStringLiteral("@anthropic-ai/claude-code");
    case E::gemini: return QStringLiteral("@google/gemini-cli");
    case E::qwen: return QStringLiteral("@qwen-code/qwen-code");
    case E::kimi: return QStringLiteral("@moonshot-ai/kimi-code");
    case E::antigravity:
    case E::grok:
    case E::muse: break;
    }
    return std::nullopt;
}

QString npmPrefix(const EngineLocations& locations)
{
    return QDir(locations.home).filePath(QStringLiteral(".local"));
}

QString command(const EngineLocations& locations, OfficialCLIEngine engine, const Sources& sources)
{
    // Searches the folders for npm on each call, so the answer changes once npm is installed or
    // removed.
    if (npmRoute(engine, locations.executable(QStringLiteral("npm")).has_value()))
        return QStringLiteral("npm ") + npmArguments(locations, *package(engine)).join(QLatin1Char(' '));
    return QStringLiteral("curl -fsSL ") + sources.scripts.value(engine).toString() + QStringLiteral(" | bash");
}

bool isInstalling(OfficialCLIEngine engine)
{
    return running().contains(engine);
}

// After a true result the caller must call release() when the install ends, also when it threw;
// otherwise later claims for this engine are refused until the process exits.
bool claim(OfficialCLIEngine engine)
{
    if (running().contains(engine))
        return false;
    running().insert(engine);
    return true;
}

void release(OfficialCLIEngine engine)
{
    running().remove(engine);
}

// The parameters are taken by value so that they live in the coroutine frame across suspensions;
// npmInstall() is awaited with references into them.
QCoro::Task<> installClaimed(EngineLocations locations, OfficialCLIEngine engine, Sources sources, CancellationToken token)
{
    const auto npm = locations.executable(QStringLiteral("npm"));
    const QString path = QDir::tempPath() + QStringLiteral("/TamselInstall-") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // mkdir fails if the path already exists, so a folder prepared by someone else is never used,
    // and mode 0700 keeps other users out.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
        throw FileError(QStringLiteral("创建"), path, errno);
    // Constructed only after mkdir succeeded, so a failed creation removes nothing.
    PrivateFolder folder{path};
    const QString name = enginetable::displayName(engine);

    if (npmRoute(engine, npm.has_value())) {
        if (!npm)
            throw WorkspaceError(QStringLiteral("请先安装 Node.js 和 npm，再重试。"));
        co_await npmInstall(locations, engine, *npm, *package(engine), path, sources, token);
        co_return;
    }

    // An engine without an entry yields an empty address, which the isValid() check below turns
    // into a failed download.
    const QUrl script = sources.scripts.value(engine);
    const QString file = path + QStringLiteral("/install.sh");
    std::optional<QString> curl;
    // With system paths or a bundled codex the fixed system curl is used without a search, which
    // is the case for EngineLocations::standard(). Otherwise curl must be found in the search
    // folders.
    if (!locations.systemPaths.isEmpty() || locations.bundledCodex)
        curl = QStringLiteral("/usr/bin/curl");
    else
        curl = locations.executable(QStringLiteral("curl"));
    if (!curl)
        throw WorkspaceError(QStringLiteral("没有找到隔离安装器。"));
    // Redirects stay on HTTPS; the script runs only when the transfer ended on the configured host.
    CLIProcess::Run download = runOf(locations, path, *curl,
                                     {QStringLiteral("-q"), QStringLiteral("-fsSL"), QStringLiteral("--proto"), QStringLiteral("=https"),
                                      QStringLiteral("--tlsv1.2"), QStringLiteral("--max-time"), QStringLiteral("60"), QStringLiteral("-w"),
                                      QStringLiteral("%{url_effective}"), QStringLiteral("-o"), file, script.toString()},
                                     65);
    // With -o sending the script to the file, curl's output is just the final address from -w,
    // read back below as fetched.catalog. Curl's own limit of 60 lies under the runner's 65, so a
    // slow transfer can end with curl's exit status first.
    download.captureCatalog = true;
    download.proxy = co_await proxyFor(locations, enginetable::origin(engine), enginetable::prefersProxy(engine));
    const CLIProcess::Result fetched = co_await CLIProcess::run(locations, download, token);
    // A failed check does not throw yet, because kimi may still go through npm below.
    const bool good = script.isValid() && fetched.status == 0 && enginefiles::regular(file, 0) &&
                      sameSource(fetched.catalog.value_or(QString()), script);
    if (good) {
        // Bash gets the finished file rather than a pipe, so a transfer cut short is never partly
        // executed.
        CLIProcess::Run bash = runOf(locations, path, QStringLiteral("/bin/bash"), {file}, 300);
        bash.proxy = download.proxy;
        const CLIProcess::Result result = co_await CLIProcess::run(locations, bash, token);
        // Once the script has started, its failure is final; the npm fallback below is reached
        // only when the download was not accepted.
        if (result.status != 0)
            throw WorkspaceError(name + QStringLiteral(" 官方安装脚本执行失败（") + QString::number(result.status) + QStringLiteral("）。"));
        co_return;
    }
    if (engine == E::kimi && npm) {
        co_await npmInstall(locations, engine, *npm, *package(engine), path, sources, token);
        co_return;
    }
    throw WorkspaceError(name + QStringLiteral(" 官方安装脚本下载失败，请检查网络。"));
}

}  // namespace engineinstall
