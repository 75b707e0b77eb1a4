#include "files/YarnConfigFiles.h"

#include "files/ToolchainFiles.h"
#include "platform/CapturedRun.h"
#include "platform/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace yarnconfigfiles {

namespace {

constexpr int kTimeoutMs = 10000;
constexpr qsizetype kOutputCap = 64 * 1024;

// The user's yarn: the name it installs under, or the one Debian gives it.
QString usersYarn()
{
    for (const char* name : {"yarn", "yarnpkg"}) {
        const QString program = toolchainfiles::userProgram(QString::fromLatin1(name));
        if (!program.isEmpty())
            return program;
    }
    return {};
}

}  // namespace

bool named(QByteArrayView name)
{
    return name == ".yarnrc" || name == ".yarnrc.yml";
}

QString uncheckedReason()
{
    return QStringLiteral("yarn 会读取的配置文件，无法确认它不让 yarn 运行其他程序");
}

std::optional<QString> refusal(const std::optional<QByteArray>& whole)
{
    const QString yarn = usersYarn();
    if (yarn.isEmpty())
        return std::nullopt;
    if (!whole || whole->size() > kMaxSize)
        return uncheckedReason();
    // Asked alone in a folder of its own, with a home that holds nothing, the hand-over switched off: both
    // spellings are taken from either file, so the text is laid where yarn's configuration command reads it.
    QTemporaryDir folder;
    const QDir place(folder.path());
    QFile file(folder.filePath(QStringLiteral(".yarnrc")));
    QFile manifest(folder.filePath(QStringLiteral("package.json")));
    if (!folder.isValid() || !place.mkpath(QStringLiteral("home")) || !file.open(QIODevice::WriteOnly) ||
        file.write(*whole) != whole->size() || !manifest.open(QIODevice::WriteOnly) || manifest.write("{}\n") != 3)
        return uncheckedReason();
    file.close();
    manifest.close();
    ChildEnvironment environment = currentEnvironment();
    for (auto it = environment.begin(); it != environment.end();) {
        const bool own = it.key().startsWith(QLatin1String("YARN_")) || it.key().startsWith(QLatin1String("npm_config_"), Qt::CaseInsensitive);
        it = own ? environment.erase(it) : std::next(it);
    }
    const QString home = folder.filePath(QStringLiteral("home"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    environment.insert(QStringLiteral("YARN_IGNORE_PATH"), QStringLiteral("1"));
    environment.insert(QStringLiteral("YARN_CACHE_FOLDER"), home + QStringLiteral("/cache"));
    QStringList keys;
    for (const char* key : {"yarn-path", "yarnPath"}) {
        try {
            const capturedrun::Result answer = capturedrun::run(
                yarn, {QStringLiteral("--offline"), QStringLiteral("--silent"), QStringLiteral("config"), QStringLiteral("get"),
                       QString::fromLatin1(key)},
                kTimeoutMs, kOutputCap, {}, folder.path(), false, environment);
            if (answer.timedOut || answer.overCap || answer.crashed || answer.exitCode != 0)
                return uncheckedReason();
            const QByteArray value = answer.output.trimmed();
            if (value.isEmpty())
                return uncheckedReason();
            if (value != "undefined")
                keys.append(QString::fromLatin1(key));
        } catch (const std::exception&) {
            return uncheckedReason();
        }
    }
    if (keys.isEmpty())
        return std::nullopt;
    return QStringLiteral("yarn 的每个命令都会运行此文件指定的程序：") + keys.join(QStringLiteral("、"));
}

}  // namespace yarnconfigfiles
