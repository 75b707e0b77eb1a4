#include "files/CargoConfigFiles.h"

#include "files/AskFolder.h"
#include "files/CargoView.h"
#include "files/ToolchainFiles.h"
#include "platform/CommandSandbox.h"
#include "platform/CapturedRun.h"
#include "platform/ChildProcess.h"
#include "platform/ShellPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace cargoconfigfiles {

namespace {

constexpr int kTimeoutMs = 5000;
constexpr qsizetype kOutputCap = 4 * kMaxSize;

// The programs a configuration names that cargo runs, in metadata's probe of rustc among others.
constexpr const char* kBuildPrograms[] = {"rustc", "rustc-wrapper", "rustc-workspace-wrapper"};

bool hasProgram(const QJsonValue& value)
{
    if (value.isString())
        return !value.toString().trimmed().isEmpty();
    if (value.isArray())
        return !value.toArray().isEmpty();
    return !value.isUndefined() && !value.isNull();
}

// Each flag a rustflags value holds: a list, or one text split at spaces as cargo splits it.
QStringList flags(const QJsonValue& value)
{
    if (value.isString())
        return value.toString().split(u' ', Qt::SkipEmptyParts);
    QStringList out;
    for (const QJsonValue& flag : value.toArray())
        out.append(flag.toString());
    return out;
}

// The unstable options of every rustflags at any depth (build, target.<triple>, host, profiles).
void unstableFlags(const QJsonObject& table, QStringList& found)
{
    for (auto it = table.begin(); it != table.end(); ++it) {
        if (it.key() == QLatin1String("rustflags")) {
            for (const QString& flag : flags(it.value())) {
                if (flag.startsWith(QLatin1String("-Z")) && !found.contains(flag))
                    found.append(flag);
            }
        } else if (it.value().isObject()) {
            unstableFlags(it.value().toObject(), found);
        }
    }
}

// The environment cargo is asked in: the app's, without cargo's own variables, and cargo's home an empty folder,
// so what it gives is the file's alone; rustc's unlocking of unstable options lets it read what nightly reads.
ChildEnvironment askingEnvironment(const QString& home)
{
    ChildEnvironment environment = currentEnvironment();
    for (auto it = environment.begin(); it != environment.end();)
        it = it.key().startsWith(QLatin1String("CARGO_")) ? environment.erase(it) : std::next(it);
    environment.insert(QStringLiteral("CARGO_HOME"), home);
    environment.insert(QStringLiteral("RUSTC_BOOTSTRAP"), QStringLiteral("1"));
    return environment;
}

// cargo run with arguments in folder, one of the app's own, confined (files/CargoView) with folder shown
// read-only, or read-write with writable, and shown besides.
capturedrun::Result confined(const QString& cargo, const QStringList& arguments, const QString& folder, const ChildEnvironment& environment,
                             bool writable, const QStringList& shown = {})
{
    const QString place = QDir(folder).canonicalPath();
    const cargoview::Shown view{cargo, place, place, false, writable ? QStringList{place} : QStringList{}, shown};
    return capturedrun::run(commandsandbox::executable(), cargoview::arguments(view, cargo, arguments), kTimeoutMs, kOutputCap, {}, place,
                            false, cargoview::environment(environment, place));
}

// The commands and aliases `cargo --list` gives the user, asked in an empty folder; nullopt unanswered.
std::optional<QSet<QString>> listedCommands(const QString& cargo)
{
    AskFolder folder;
    if (!folder.isValid())
        return std::nullopt;
    ChildEnvironment environment = currentEnvironment();
    QStringList path = shellpath::folders();
    path += environment.value(QStringLiteral("PATH")).split(u':', Qt::SkipEmptyParts);
    path.removeDuplicates();
    environment.insert(QStringLiteral("PATH"), path.join(u':'));
    // The folders of the PATH shown read-only, where cargo looks for the user's installed commands.
    QStringList shown;
    for (const QString& entry : std::as_const(path)) {
        if (QDir::isAbsolutePath(entry) && QFileInfo(entry).isDir())
            shown.append(QDir::cleanPath(entry));
    }
    const capturedrun::Result answer = confined(cargo, {QStringLiteral("--list")}, folder.path(), environment, false, shown);
    if (answer.timedOut || answer.overCap || answer.crashed || answer.exitCode != 0)
        return std::nullopt;
    QSet<QString> names;
    for (const QByteArray& line : answer.output.split('\n')) {
        if (line.startsWith("    "))
            names.insert(QString::fromUtf8(line.trimmed()).section(u' ', 0, 0));
    }
    return names;
}

// What the configuration, as cargo gives it, has cargo run or take in place of a command; nullopt unchecked.
std::optional<QStringList> findings(const QJsonObject& config, const QString& cargo)
{
    QStringList found;
    QStringList programs;
    const QJsonObject build = config.value(QStringLiteral("build")).toObject();
    for (const char* key : kBuildPrograms) {
        if (hasProgram(build.value(QLatin1String(key))))
            programs.append(QStringLiteral("build.") + QLatin1String(key));
    }
    if (!programs.isEmpty())
        found.append(QStringLiteral("cargo metadata 等命令也会运行此文件指定的程序：") + programs.join(QStringLiteral("、")));
    QStringList providers;
    const QJsonObject registry = config.value(QStringLiteral("registry")).toObject();
    for (const char* key : {"credential-provider", "global-credential-providers"}) {
        if (hasProgram(registry.value(QLatin1String(key))))
            providers.append(QStringLiteral("registry.") + QLatin1String(key));
    }
    const QJsonObject registries = config.value(QStringLiteral("registries")).toObject();
    for (auto it = registries.begin(); it != registries.end(); ++it) {
        if (hasProgram(it.value().toObject().value(QStringLiteral("credential-provider"))))
            providers.append(QStringLiteral("registries.") + it.key() + QStringLiteral(".credential-provider"));
    }
    for (const QString& alias : config.value(QStringLiteral("credential-alias")).toObject().keys())
        providers.append(QStringLiteral("credential-alias.") + alias);
    if (!providers.isEmpty())
        found.append(QStringLiteral("cargo 登录、发布等命令会运行此文件指定的程序：") + providers.join(QStringLiteral("、")));

    QStringList variables;
    for (const QString& name : config.value(QStringLiteral("env")).toObject().keys()) {
        if (name.startsWith(QLatin1String("LD_")) || name == QLatin1String("RUSTC_BOOTSTRAP"))
            variables.append(name);
    }
    if (!variables.isEmpty())
        found.append(QStringLiteral("cargo metadata 等命令运行的 rustc 也会得到环境变量 ") +
                     variables.join(QStringLiteral("、")));

    QStringList unstable;
    unstableFlags(config, unstable);
    if (!unstable.isEmpty())
        found.append(QStringLiteral("cargo metadata 等命令运行的 rustc 也会得到不稳定选项 ") +
                     unstable.join(QStringLiteral("、")));

    const QJsonObject aliases = config.value(QStringLiteral("alias")).toObject();
    if (!aliases.isEmpty()) {
        const std::optional<QSet<QString>> listed = listedCommands(cargo);
        if (!listed)
            return std::nullopt;
        QStringList shadowing;
        for (const QString& alias : aliases.keys()) {
            if (listed->contains(alias))
                shadowing.append(alias);
        }
        if (!shadowing.isEmpty())
            found.append(QStringLiteral("cargo 的别名 ") + shadowing.join(QStringLiteral("、")) +
                         QStringLiteral(" 会取代同名命令"));
    }
    return found;
}

// The value of each variable of [env] that names the folder a cargo run by a build writes to.
constexpr const char* kTargetVariables[] = {"CARGO_TARGET_DIR", "CARGO_BUILD_TARGET_DIR", "CARGO_BUILD_BUILD_DIR"};

// Where path, as cargo resolved it in the folder asked (asking), lies for the file at root: the same place
// relative to root, or path itself when it is elsewhere.
QString mapped(const QString& resolved, const QString& asking, const QString& root)
{
    // Taken before ".." is folded: "<asked>/../x" lies beside root, not beside the folder asked.
    if (resolved == asking || resolved.startsWith(asking + u'/'))
        return QDir::cleanPath(root + resolved.mid(asking.size()));
    return QDir::cleanPath(resolved);
}

bool within(const QString& path, const QString& top)
{
    return path == top || path.startsWith(top + u'/');
}

// The folders outside top that cargo's builds write to under the configuration asked alone in folder, as
// cargo resolves them; nullopt unanswered. root is the folder the real file's relative paths start from.
std::optional<QStringList> outsideWrites(const QString& cargo, const QJsonObject& config, const QString& folder,
                                         const QString& root, const QString& top)
{
    QStringList found;
    const auto judged = [&](const QString& key, const QString& resolved) {
        const QString place = mapped(resolved, folder, root);
        if (!within(place, top))
            found.append(key + QStringLiteral("（") + place + QStringLiteral("）"));
    };
    const QJsonObject build = config.value(QStringLiteral("build")).toObject();
    if (build.contains(QStringLiteral("target-dir")) || build.contains(QStringLiteral("build-dir"))) {
        // cargo's own resolution, asked of a crate laid beside the file, without unlocking unstable options.
        QFile manifest(folder + QStringLiteral("/Cargo.toml"));
        if (!manifest.open(QIODevice::WriteOnly) ||
            manifest.write("[package]\nname = \"probe\"\nversion = \"0.0.0\"\n[lib]\npath = \"lib.rs\"\n") < 0)
            return std::nullopt;
        manifest.close();
        ChildEnvironment environment = askingEnvironment(folder + QStringLiteral("/home"));
        environment.remove(QStringLiteral("RUSTC_BOOTSTRAP"));
        const capturedrun::Result answer = confined(
            cargo, {QStringLiteral("metadata"), QStringLiteral("--format-version"), QStringLiteral("1"), QStringLiteral("--no-deps"),
                    QStringLiteral("--offline")},
            folder, environment, true);
        if (answer.timedOut || answer.overCap || answer.crashed || answer.exitCode != 0)
            return std::nullopt;
        const QJsonObject metadata = QJsonDocument::fromJson(answer.output.trimmed()).object();
        const QString target = metadata.value(QStringLiteral("target_directory")).toString();
        if (target.isEmpty())
            return std::nullopt;
        judged(QStringLiteral("build.target-dir"), target);
        const QString intermediate = metadata.value(QStringLiteral("build_directory")).toString();
        if (!intermediate.isEmpty() && QDir::cleanPath(intermediate) != QDir::cleanPath(target))
            judged(QStringLiteral("build.build-dir"), intermediate);
    }
    const QJsonObject env = config.value(QStringLiteral("env")).toObject();
    for (const char* name : kTargetVariables) {
        const QJsonValue value = env.value(QLatin1String(name));
        if (value.isUndefined())
            continue;
        const QString text = value.isObject() ? value.toObject().value(QStringLiteral("value")).toString() : value.toString();
        // A relative value is taken from the file's folder, relative = true or not: a build's cwd lies below.
        judged(QStringLiteral("env.") + QLatin1String(name), QDir::isAbsolutePath(text) ? text : folder + u'/' + text);
    }
    return found;
}

}  // namespace

bool named(QByteArrayView relative)
{
    const QByteArrayView name = relative.sliced(relative.lastIndexOf('/') + 1);
    if (name != "config.toml" && name != "config")
        return false;
    const QByteArrayView folder = relative.first(std::max<qsizetype>(relative.size() - name.size() - 1, 0));
    return namesFolder(folder.sliced(folder.lastIndexOf('/') + 1));
}

bool namesFolder(QByteArrayView name)
{
    return name == ".cargo";
}

QString uncheckedReason()
{
    return QStringLiteral("cargo 会读取的配置文件，无法确认它不让 cargo 运行其他程序");
}

std::optional<QString> refusal(const std::optional<QByteArray>& whole, const QString& path, const QString& top)
{
    const QString cargo = toolchainfiles::userProgram(QStringLiteral("cargo"));
    if (cargo.isEmpty())
        return std::nullopt;
    if (!whole || whole->size() > kMaxSize)
        return uncheckedReason();
    // Asked alone in a folder of its own, with a home of cargo's that holds nothing.
    AskFolder folder;
    const QDir place(folder.path());
    QFile file(folder.filePath(QStringLiteral(".cargo/config.toml")));
    if (!folder.isValid() || !place.mkpath(QStringLiteral(".cargo")) || !place.mkpath(QStringLiteral("home")) ||
        !file.open(QIODevice::WriteOnly) || file.write(*whole) != whole->size())
        return uncheckedReason();
    file.close();
    try {
        const capturedrun::Result answer = confined(
            cargo, {QStringLiteral("-Zunstable-options"), QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("--format"),
                    QStringLiteral("json")},
            folder.path(), askingEnvironment(folder.filePath(QStringLiteral("home"))), false);
        if (answer.timedOut || answer.overCap || answer.crashed || answer.exitCode != 0)
            return uncheckedReason();
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(answer.output.trimmed(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return uncheckedReason();
        std::optional<QStringList> found = findings(document.object(), cargo);
        if (!found)
            return uncheckedReason();
        // Only a file that runs nothing is built with: a crate laid beside it.
        if (found->isEmpty() && !path.isEmpty() && !top.isEmpty()) {
            const QString root = QFileInfo(QFileInfo(path).path()).path();
            const std::optional<QStringList> outside =
                outsideWrites(cargo, document.object(), QDir(folder.path()).canonicalPath(), root, QDir::cleanPath(top));
            if (!outside)
                return uncheckedReason();
            if (!outside->isEmpty())
                found->append(QStringLiteral("cargo build 等命令会写入工作文件夹以外的位置：") + outside->join(QStringLiteral("、")));
        }
        if (found->isEmpty())
            return std::nullopt;
        return found->join(QStringLiteral("；"));
    } catch (const std::exception&) {
        return uncheckedReason();
    }
}

}  // namespace cargoconfigfiles
