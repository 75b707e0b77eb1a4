#include "files/YarnPluginFiles.h"

#include "files/ToolchainFiles.h"
#include "files/YarnConfigFiles.h"
#include "platform/CapturedRun.h"
#include "platform/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QVersionNumber>

#include <mutex>

namespace yarnpluginfiles {

namespace {

constexpr int kTimeoutMs = 10000;
constexpr qsizetype kOutputCap = 64 * 1024;
// The exit the probe ends yarn with where it would load a program by its path: a plugin.
constexpr int kLoadsProgram = 97;

// Loaded into yarn's node: refuses every module but node's own, and ends yarn where it would load a program by
// its path (a plugin, or a release it hands over to), so nothing the configuration names runs.
constexpr char kProbe[] = R"(const Module = require('module');
const load = Module._load;
Module._load = function (request, parent, isMain) {
    if (isMain || Module.isBuiltin(request))
        return load.apply(this, arguments);
    if (require('path').isAbsolute(request))
        process.exit(97);
    const refused = new Error('refused: ' + request);
    refused.code = 'MODULE_NOT_FOUND';
    throw refused;
};
)";

// Loaded into yarn's node where it runs in the user's folder: notes each program it would load by its path (a
// plugin) in the file named by TAMSEL_YARN_LOADS, handing yarn an empty plugin instead, and refuses every other
// module but node's own.
constexpr char kRecorder[] = R"(const Module = require('module');
const load = Module._load;
Module._load = function (request, parent, isMain) {
    if (isMain || Module.isBuiltin(request))
        return load.apply(this, arguments);
    if (require('path').isAbsolute(request)) {
        require('fs').appendFileSync(process.env.TAMSEL_YARN_LOADS, request + '\n');
        return {name: request, factory: () => ({})};
    }
    const refused = new Error('refused: ' + request);
    refused.code = 'MODULE_NOT_FOUND';
    throw refused;
};
)";

struct Yarn {
    QString program;
    QStringList arguments;  // before yarn's own
};

QString required(QString path);

struct Answer {
    bool loadsProgram = false;
    QByteArray yarnPath;  // as yarn gives it in JSON ("null" when unset)
};

// What yarn says of text laid alone as the ".yarnrc.yml" of a scratch folder, with a home of its own, its
// hand-over off, no network and the probe in its node; nullopt when it did not answer, or not as yarn 2 and
// later do (the version when text is empty).
std::optional<Answer> asked(const Yarn& yarn, const QByteArray& whole, QByteArray* version = nullptr)
{
    QTemporaryDir folder;
    const QDir place(folder.path());
    QFile file(folder.filePath(QStringLiteral(".yarnrc.yml")));
    QFile manifest(folder.filePath(QStringLiteral("package.json")));
    QFile probe(folder.filePath(QStringLiteral("probe.cjs")));
    if (!folder.isValid() || !place.mkpath(QStringLiteral("home")) || !file.open(QIODevice::WriteOnly) ||
        file.write(whole) != whole.size() || !manifest.open(QIODevice::WriteOnly) || manifest.write("{}\n") != 3 ||
        !probe.open(QIODevice::WriteOnly) || probe.write(kProbe) != qsizetype(sizeof kProbe - 1))
        return std::nullopt;
    file.close();
    manifest.close();
    probe.close();
    ChildEnvironment environment = currentEnvironment();
    for (auto it = environment.begin(); it != environment.end();) {
        const bool own = it.key().startsWith(QLatin1String("YARN_")) || it.key().startsWith(QLatin1String("npm_config_"), Qt::CaseInsensitive) ||
                         it.key() == QLatin1String("NODE_OPTIONS");
        it = own ? environment.erase(it) : std::next(it);
    }
    const QString home = folder.filePath(QStringLiteral("home"));
    for (const char* key : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        environment.insert(QString::fromLatin1(key), home);
    environment.insert(QStringLiteral("YARN_IGNORE_PATH"), QStringLiteral("1"));
    environment.insert(QStringLiteral("YARN_ENABLE_NETWORK"), QStringLiteral("0"));
    environment.insert(QStringLiteral("YARN_ENABLE_TELEMETRY"), QStringLiteral("0"));
    environment.insert(QStringLiteral("COREPACK_ENABLE_NETWORK"), QStringLiteral("0"));
    environment.insert(QStringLiteral("NODE_OPTIONS"), required(probe.fileName()));
    const QStringList question = version ? QStringList{QStringLiteral("--version")}
                                         : QStringList{QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("yarnPath"), QStringLiteral("--json")};
    try {
        const capturedrun::Result answer =
            capturedrun::run(yarn.program, yarn.arguments + question, kTimeoutMs, kOutputCap, {}, folder.path(), false, environment);
        if (answer.timedOut || answer.overCap || answer.crashed)
            return std::nullopt;
        if (answer.exitCode == kLoadsProgram)
            return Answer{true, {}};
        if (answer.exitCode != 0)
            return std::nullopt;
        const QByteArray said = answer.output.trimmed();
        if (version) {
            *version = said;
            return Answer{};
        }
        if (said.isEmpty())
            return std::nullopt;
        return Answer{false, said};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool modern(const QByteArray& version)
{
    const QVersionNumber number = QVersionNumber::fromString(QString::fromLatin1(version));
    return !number.isNull() && number.majorVersion() >= 2;
}

// The releases of yarn 2 and later corepack keeps for the user, newest first.
QStringList keptReleases()
{
    const ChildEnvironment environment = currentEnvironment();
    QString home = environment.value(QStringLiteral("COREPACK_HOME"));
    if (home.isEmpty()) {
        const QString cache = environment.value(QStringLiteral("XDG_CACHE_HOME"));
        home = (cache.isEmpty() ? environment.value(QStringLiteral("HOME")) + QStringLiteral("/.cache") : cache) + QStringLiteral("/node/corepack");
    }
    QList<std::pair<QVersionNumber, QString>> found;
    const QDir releases(home + QStringLiteral("/v1/yarn"));
    for (const QString& name : releases.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QVersionNumber number = QVersionNumber::fromString(name);
        const QString script = releases.filePath(name + QStringLiteral("/yarn.js"));
        if (!number.isNull() && number.majorVersion() >= 2 && QFileInfo(script).isFile())
            found.append({number, script});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList scripts;
    for (const auto& [number, script] : std::as_const(found))
        scripts.append(script);
    return scripts;
}

// A yarn 2 or later that answers without a download: the user's yarn, else the newest corepack keeps. Asked once
// while the programs and the variables naming them stay as they were.
std::optional<Yarn> modernYarn()
{
    static std::mutex lock;
    static QString question;
    static std::optional<Yarn> found;
    const ChildEnvironment environment = currentEnvironment();
    const QString yarn = toolchainfiles::userProgram(QStringLiteral("yarn"));
    const QString node = toolchainfiles::userProgram(QStringLiteral("node"));
    const QStringList kept = keptReleases();
    QString key = yarn + u'\n' + QString::number(QFileInfo(yarn).lastModified().toMSecsSinceEpoch()) + u'\n' + node + u'\n' + kept.join(u'\n');
    for (const char* name : {"NODE_PATH", "PATH", "COREPACK_HOME", "HOME"})
        key += u'\n' + environment.value(QString::fromLatin1(name));
    {
        const std::lock_guard held(lock);
        if (key == question)
            return found;
    }
    std::optional<Yarn> answered;
    QList<Yarn> candidates;
    if (!yarn.isEmpty())
        candidates.append(Yarn{yarn, {}});
    if (!node.isEmpty()) {
        for (const QString& script : kept)
            candidates.append(Yarn{node, {script}});
    }
    for (const Yarn& candidate : std::as_const(candidates)) {
        QByteArray version;
        if (asked(candidate, QByteArray(), &version) && modern(version)) {
            answered = candidate;
            break;
        }
    }
    const std::lock_guard held(lock);
    question = key;
    found = answered;
    return found;
}

// NODE_OPTIONS loading the script at path first.
QString required(QString path)
{
    path.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return QStringLiteral("--require \"") + path + u'"';
}

}  // namespace

std::optional<QStringList> loadedPlugins(const QString& folder)
{
    const std::optional<Yarn> yarn = modernYarn();
    if (!yarn)
        return QStringList();
    QTemporaryDir scratch;
    QFile recorder(scratch.filePath(QStringLiteral("recorder.cjs")));
    const QString loads = scratch.filePath(QStringLiteral("loads"));
    if (!scratch.isValid() || !recorder.open(QIODevice::WriteOnly) || recorder.write(kRecorder) != qsizetype(sizeof kRecorder - 1))
        return std::nullopt;
    recorder.close();
    ChildEnvironment environment = currentEnvironment();
    environment.insert(QStringLiteral("YARN_IGNORE_PATH"), QStringLiteral("1"));
    environment.insert(QStringLiteral("YARN_ENABLE_NETWORK"), QStringLiteral("0"));
    environment.insert(QStringLiteral("YARN_ENABLE_TELEMETRY"), QStringLiteral("0"));
    environment.insert(QStringLiteral("COREPACK_ENABLE_NETWORK"), QStringLiteral("0"));
    environment.insert(QStringLiteral("TAMSEL_YARN_LOADS"), loads);
    environment.insert(QStringLiteral("NODE_OPTIONS"), required(recorder.fileName()));
    try {
        const capturedrun::Result answer = capturedrun::run(
            yarn->program, yarn->arguments + QStringList{QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("yarnPath"), QStringLiteral("--json")},
            kTimeoutMs, kOutputCap, {}, folder, false, environment);
        if (answer.timedOut || answer.overCap || answer.crashed || answer.exitCode != 0)
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const std::optional<QByteArray> noted = toolchainfiles::regularText(loads, kOutputCap);
    QStringList plugins;
    for (const QByteArray& line : noted.value_or(QByteArray()).split('\n')) {
        const QString plugin = QDir::cleanPath(QString::fromUtf8(line));
        if (!line.isEmpty() && !plugins.contains(plugin))
            plugins.append(plugin);
    }
    return plugins;
}

QString downloadedReason()
{
    return QStringLiteral("yarn 2 及以后版本会读取的配置文件；corepack 要先下载 yarn 才能运行它，无法询问 yarn 此文件是否让它运行其他程序");
}

QString pluginReason()
{
    return QStringLiteral("yarn 的每个命令都会运行此文件指定的插件");
}

std::optional<QString> refusal(const std::optional<QByteArray>& whole)
{
    if (std::optional<QString> classic = yarnconfigfiles::refusal(whole))
        return classic;
    const std::optional<Yarn> yarn = modernYarn();
    if (!yarn)
        return toolchainfiles::userProgram(QStringLiteral("corepack")).isEmpty() ? std::nullopt : std::optional(downloadedReason());
    if (!whole || whole->size() > yarnconfigfiles::kMaxSize)
        return yarnconfigfiles::uncheckedReason();
    const std::optional<Answer> answer = asked(*yarn, *whole);
    if (!answer)
        return yarnconfigfiles::uncheckedReason();
    if (answer->loadsProgram)
        return pluginReason();
    if (answer->yarnPath != "null")
        return QStringLiteral("yarn 的每个命令都会运行此文件指定的程序：yarnPath");
    return std::nullopt;
}

}  // namespace yarnpluginfiles
