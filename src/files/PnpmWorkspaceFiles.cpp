#include "files/PnpmWorkspaceFiles.h"

#include "files/AskFolder.h"
#include "files/CargoView.h"
#include "files/ToolchainFiles.h"
#include "platform/AppPaths.h"
#include "platform/CapturedRun.h"
#include "platform/ChildProcess.h"
#include "platform/CommandSandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <mutex>

namespace pnpmworkspacefiles {

namespace {

constexpr int kTimeoutMs = 10000;
constexpr qsizetype kOutputCap = 64 * 1024;

// The settings that name a hooks file pnpm loads, as pnpm's configuration command spells them.
constexpr const char* kHooks[] = {"pnpmfile", "global-pnpmfile"};

bool within(const QString& path, const QString& folder)
{
    return path == folder || folder == u"/" || path.startsWith(folder + u'/');
}

// The installations pnpm runs from, shown read-only in the view: the folder above the one holding each program
// (pnpm's package; a node's prefix, where a version manager keeps pnpm beside it), where it holds no home nor
// a private folder, and lies in none but the temporary ones.
QStringList installations(const QString& pnpm)
{
    QStringList out;
    QStringList homes = commandsandbox::homes();
    homes << apppaths::home();
    const QString node = toolchainfiles::userProgram(QStringLiteral("node"));
    for (const QString& program : {pnpm, QFileInfo(pnpm).canonicalFilePath(), node, QFileInfo(node).canonicalFilePath()}) {
        if (program.isEmpty())
            continue;
        const QString prefix = QFileInfo(QFileInfo(QDir::cleanPath(program)).path()).path();
        const auto apart = [&](const QString& folder) {
            const QString clean = QDir::cleanPath(folder);
            const bool temporary = clean == QLatin1String(commandsandbox::kScratch) || clean == u"/var/tmp";
            return !within(clean, prefix) && (temporary || !within(prefix, clean));
        };
        const bool holdsAHome = std::any_of(homes.begin(), homes.end(), [&](const QString& home) { return within(QDir::cleanPath(home), prefix); });
        if (prefix.count(u'/') >= 2 && !holdsAHome && std::all_of(commandsandbox::privateFolders().begin(), commandsandbox::privateFolders().end(), apart) &&
            !out.contains(prefix))
            out << prefix;
    }
    return out;
}

// What pnpm, asked in a scratch folder holding the text alone as its workspace file, its hooks off and the
// user's own configuration and variables left out, gives for each hooks setting ("" when unset); nullopt when
// it could not be asked, could not read the text or did not answer. Asked about a text, it runs confined as cargo
// is (files/CargoView): a workspace file may have pnpm fetch and run a node of its choosing before it answers.
std::optional<QStringList> asked(const QString& pnpm, const QByteArray& whole, bool confined)
{
    AskFolder folder;
    const QDir place(folder.path());
    QFile file(folder.filePath(QStringLiteral("pnpm-workspace.yaml")));
    if (!folder.isValid() || !place.mkpath(QStringLiteral("home")) || !file.open(QIODevice::WriteOnly) ||
        file.write(whole) != whole.size())
        return std::nullopt;
    file.close();
    const ChildEnvironment inherited = currentEnvironment();
    ChildEnvironment environment = inherited;
    if (confined) {
        environment = commandsandbox::environment(inherited, inherited.value(QStringLiteral("PATH")));
    } else {
        for (auto it = environment.begin(); it != environment.end();) {
            const bool own = it.key().startsWith(QLatin1String("npm_config_"), Qt::CaseInsensitive) ||
                             it.key().startsWith(QLatin1String("PNPM_")) || it.key() == QLatin1String("NODE_OPTIONS");
            it = own ? environment.erase(it) : std::next(it);
        }
    }
    // A pnpm that is corepack's shim still finds the releases corepack keeps for the user.
    QString corepack = inherited.value(QStringLiteral("COREPACK_HOME"));
    if (corepack.isEmpty()) {
        const QString cache = inherited.value(QStringLiteral("XDG_CACHE_HOME"), inherited.value(QStringLiteral("HOME")) + QStringLiteral("/.cache"));
        corepack = cache + QStringLiteral("/node/corepack");
    }
    environment.insert(QStringLiteral("COREPACK_HOME"), corepack);
    const QString home = folder.filePath(QStringLiteral("home"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home);
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home);
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home);
    environment.insert(QStringLiteral("COREPACK_ENABLE_NETWORK"), QStringLiteral("0"));
    const QString where = QDir(folder.path()).canonicalPath();
    const cargoview::Shown view{pnpm, where, where, false, {where}, QStringList{corepack} + (confined ? installations(pnpm) : QStringList())};
    QStringList values;
    for (const char* key : kHooks) {
        try {
            const QStringList arguments{QStringLiteral("--config.ignore-pnpmfile=true"),
                                        QStringLiteral("--config.manage-package-manager-versions=false"), QStringLiteral("config"),
                                        QStringLiteral("get"), QString::fromLatin1(key)};
            const capturedrun::Result answer =
                confined ? capturedrun::run(commandsandbox::executable(), cargoview::arguments(view, pnpm, arguments), kTimeoutMs,
                                            kOutputCap, {}, where, false, environment)
                         : capturedrun::run(pnpm, arguments, kTimeoutMs, kOutputCap, {}, where, false, environment);
            if (answer.timedOut || answer.overCap || answer.crashed || answer.exitCode != 0)
                return std::nullopt;
            const QByteArray value = answer.output.trimmed();
            if (value.isEmpty())
                return std::nullopt;
            values.append(value == "undefined" ? QString() : QString::fromUtf8(value));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return values;
}

// What pnpm gives for an empty workspace file, asked once while its program and variables stay as they were;
// nullopt when it does not start. Nothing of a model's is read, so it runs where the user's pnpm does.
std::optional<QStringList> baseline(const QString& pnpm)
{
    static std::mutex lock;
    static QString question;
    static std::optional<QStringList> answer;
    const ChildEnvironment environment = currentEnvironment();
    const QString key = pnpm + u'\n' + QString::number(QFileInfo(pnpm).lastModified().toMSecsSinceEpoch()) + u'\n' +
                        environment.value(QStringLiteral("NODE_PATH")) + u'\n' + environment.value(QStringLiteral("PATH"));
    {
        const std::lock_guard held(lock);
        if (key == question)
            return answer;
    }
    const std::optional<QStringList> answered = asked(pnpm, QByteArray(), false);
    const std::lock_guard held(lock);
    question = key;
    answer = answered;
    return answer;
}

}  // namespace

bool named(QByteArrayView name)
{
    return name == "pnpm-workspace.yaml";
}

QString uncheckedReason()
{
    return QStringLiteral("pnpm 会读取的工作区文件，无法确认它不让 pnpm 运行其他程序");
}

QString downloadedReason()
{
    return QStringLiteral("pnpm 会读取的工作区文件；corepack 要先下载 pnpm 才能运行它，无法询问 pnpm 此文件是否让它运行其他程序");
}

std::optional<QString> refusal(const std::optional<QByteArray>& whole)
{
    // A pnpm that cannot start reads no workspace file; but where the user has corepack, `corepack pnpm` (or its
    // shim under pnpm's name, which cannot start offline) downloads the release the project names and runs that.
    const QString pnpm = toolchainfiles::userProgram(QStringLiteral("pnpm"));
    const std::optional<QStringList> plain = pnpm.isEmpty() ? std::nullopt : baseline(pnpm);
    if (!plain)
        return toolchainfiles::userProgram(QStringLiteral("corepack")).isEmpty() ? std::nullopt : std::optional(downloadedReason());
    if (!whole || whole->size() > kMaxSize)
        return uncheckedReason();
    const std::optional<QStringList> values = asked(pnpm, *whole, true);
    if (!values || values->size() != plain->size())
        return uncheckedReason();
    QStringList keys;
    for (qsizetype i = 0; i < values->size(); ++i) {
        if ((*values)[i] != (*plain)[i])
            keys.append(QString::fromLatin1(kHooks[i]));
    }
    if (keys.isEmpty())
        return std::nullopt;
    return QStringLiteral("pnpm 的每个命令都会运行此文件指定的程序：") + keys.join(QStringLiteral("、"));
}

}  // namespace pnpmworkspacefiles
