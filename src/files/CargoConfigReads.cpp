#include "files/CargoConfigReads.h"

#include "files/ToolchainFiles.h"
#include "platform/CapturedRun.h"
#include "platform/ChildProcess.h"
#include "platform/CommandSandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace cargoconfigreads {

namespace {

constexpr int kTimeoutMs = 5000;
constexpr qsizetype kOutputCap = 1024 * 1024;
constexpr qsizetype kKeptFolders = 64;

// What a file is now, so a change of it is seen: none when it is not there.
struct Signature {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 changed = 0;
    bool operator==(const Signature&) const = default;
};

Signature signature(const QByteArray& path)
{
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return {};
    return {true, info.st_dev, info.st_ino, info.st_size, qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

struct Answer {
    std::optional<QSet<QByteArray>> files;
    QList<std::pair<QByteArray, Signature>> watched;
    QHash<QByteArray, bool> probes;  // what a view told of a file that gives no value, by path
};

QMutex mutex;
QHash<QString, Answer> kept;

// The files whose change makes cargo's answer old: those it named, and the configuration files of the folder,
// of each folder above and of cargo's home, there or not.
QList<QByteArray> watchedPaths(const QString& folder, const std::optional<QSet<QByteArray>>& files)
{
    QList<QByteArray> paths;
    if (files)
        paths = QList<QByteArray>(files->begin(), files->end());
    for (QString place = folder;; place = QFileInfo(place).path()) {
        const QByteArray base = QFile::encodeName(place == QLatin1String("/") ? QString() : place);
        paths.append(base + "/.cargo/config.toml");
        paths.append(base + "/.cargo/config");
        if (place == QLatin1String("/") || place.isEmpty())
            break;
    }
    QByteArray home = qgetenv("CARGO_HOME");
    if (home.isEmpty())
        home = QFile::encodeName(QDir::homePath()) + "/.cargo";
    paths.append(home + "/config.toml");
    paths.append(home + "/config");
    return paths;
}

// The files each line of cargo's "config get --show-origin" names as a value's origin.
QSet<QByteArray> origins(const QByteArray& output)
{
    // Each value's line ends in its origin: " # /path" for a file's, other words for the environment's.
    QSet<QByteArray> files;
    for (const QByteArray& line : output.split('\n')) {
        const qsizetype mark = line.lastIndexOf(" # /");
        if (mark <= 0)
            continue;
        // As cargo joined it ("a/.cargo/../b.toml"), and as the disk resolves it.
        const QString origin = QFile::decodeName(line.mid(mark + 3).trimmed());
        files.insert(QFile::encodeName(QDir::cleanPath(origin)));
        const QString real = QFileInfo(origin).canonicalFilePath();
        if (!real.isEmpty())
            files.insert(QFile::encodeName(real));
    }
    return files;
}

// Asks cargo in folder where each value it reads comes from.
std::optional<QSet<QByteArray>> asked(const QString& cargo, const QString& folder)
{
    ChildEnvironment environment = currentEnvironment();
    environment.insert(QStringLiteral("RUSTC_BOOTSTRAP"), QStringLiteral("1"));
    try {
        const capturedrun::Result answer = capturedrun::run(
            cargo, {QStringLiteral("-Zunstable-options"), QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("--show-origin")},
            kTimeoutMs, kOutputCap, {}, folder, false, environment);
        if (answer.timedOut || answer.overCap || answer.crashed || answer.exitCode != 0)
            return std::nullopt;
        const QSet<QByteArray> files = origins(answer.output);
        return files;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<QSet<QByteArray>> files(const QString& folder)
{
    const QString cargo = toolchainfiles::userProgram(QStringLiteral("cargo"));
    if (cargo.isEmpty())
        return QSet<QByteArray>{};
    {
        const QMutexLocker lock(&mutex);
        const auto found = kept.constFind(folder);
        if (found != kept.constEnd() && std::all_of(found->watched.begin(), found->watched.end(), [](const auto& entry) {
                return signature(entry.first) == entry.second;
            }))
            return found->files;
    }
    // Seen before cargo is asked, so a change while it reads is a change after.
    const QList<QByteArray> before = watchedPaths(folder, std::nullopt);
    QList<std::pair<QByteArray, Signature>> watched;
    for (const QByteArray& path : before)
        watched.append({path, signature(path)});
    Answer answer{asked(cargo, folder), {}, {}};
    // A cargo that answers nowhere (no toolchain to run, say) reads no configuration here either.
    if (!answer.files) {
        const QTemporaryDir elsewhere;
        if (elsewhere.isValid() && !asked(cargo, elsewhere.path()))
            answer.files = QSet<QByteArray>{};
    }
    if (answer.files) {
        for (const QByteArray& path : std::as_const(*answer.files)) {
            if (!before.contains(path))
                watched.append({path, signature(path)});
        }
    }
    answer.watched = watched;
    const QMutexLocker lock(&mutex);
    if (kept.size() >= kKeptFolders)
        kept.clear();
    kept.insert(folder, answer);
    return answer.files;
}

std::optional<QSet<QByteArray>> probed(const QString& folder, const QString& top, const QList<QByteArray>& paths)
{
    const QString cargo = toolchainfiles::userProgram(QStringLiteral("cargo"));
    if (cargo.isEmpty() || paths.isEmpty())
        return QSet<QByteArray>{};
    // Each path gets a variable of its own appended, so what it includes still counts; a path that cannot be
    // written in the view (through a link out of top) gets none.
    const QString script = QStringLiteral(
        "i=0; for p in \"$@\"; do mkdir -p -- \"${p%/*}\" 2>/dev/null && "
        "printf '\\n[env.TAMSEL_PROBE_%d]\\nvalue = \"1\"\\n' \"$i\" >> \"$p\" 2>/dev/null; i=$((i+1)); done; "
        "exec \"$TAMSEL_CARGO\" --config 'env.TAMSEL_PROBE_NONE=\"1\"' -Zunstable-options config get --show-origin env");
    QStringList arguments{QStringLiteral("--unshare-all"), QStringLiteral("--die-with-parent"), QStringLiteral("--cap-drop"),
                          QStringLiteral("ALL"),           QStringLiteral("--ro-bind"),         QStringLiteral("/"),
                          QStringLiteral("/"),             QStringLiteral("--dev"),             QStringLiteral("/dev"),
                          QStringLiteral("--proc"),        QStringLiteral("/proc"),             QStringLiteral("--overlay-src"),
                          top,                             QStringLiteral("--tmp-overlay"),     top,
                          QStringLiteral("--chdir"),       folder,                              QStringLiteral("/bin/sh"),
                          QStringLiteral("-c"),            script,                              QStringLiteral("sh")};
    for (const QByteArray& path : paths)
        arguments.append(QFile::decodeName(path));
    ChildEnvironment environment = currentEnvironment();
    environment.insert(QStringLiteral("RUSTC_BOOTSTRAP"), QStringLiteral("1"));
    environment.insert(QStringLiteral("TAMSEL_CARGO"), cargo);
    try {
        const capturedrun::Result answer =
            capturedrun::run(commandsandbox::executable(), arguments, kTimeoutMs, kOutputCap, {}, folder, false, environment);
        // A variable given on cargo's command line keeps [env] there when none of the paths is read.
        if (answer.timedOut || answer.overCap || answer.crashed || answer.exitCode != 0)
            return std::nullopt;
        const QSet<QByteArray> read = origins(answer.output);
        QSet<QByteArray> found;
        for (const QByteArray& path : paths) {
            if (read.contains(QFile::encodeName(QDir::cleanPath(QFile::decodeName(path)))))
                found.insert(path);
        }
        return found;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString existingFolder(const QString& path)
{
    QString place = QDir::cleanPath(path);
    for (;;) {
        struct stat info {};
        if (::stat(QFile::encodeName(place).constData(), &info) == 0 && S_ISDIR(info.st_mode))
            return place;
        if (place == QLatin1String("/") || place.isEmpty())
            return QStringLiteral("/");
        place = QFileInfo(place).path();
    }
}

bool read(const QString& path, const QString& top)
{
    // Besides the files of its own names, which are judged by them, cargo reads only what ends so.
    if (!path.endsWith(QLatin1String(".toml")))
        return false;
    const QString folder = existingFolder(QFileInfo(path).path());
    const std::optional<QSet<QByteArray>> known = files(folder);
    if (!known)
        return true;
    const QByteArray clean = QFile::encodeName(QDir::cleanPath(path));
    if (known->contains(clean))
        return true;
    if (top.isEmpty())
        return false;
    {
        const QMutexLocker lock(&mutex);
        const auto found = kept.constFind(folder);
        if (found != kept.constEnd() && found->probes.contains(clean))
            return found->probes.value(clean);
    }
    const std::optional<QSet<QByteArray>> told = probed(folder, QDir::cleanPath(top), {clean});
    const bool reads = told && told->contains(clean);
    if (told) {
        const QMutexLocker lock(&mutex);
        if (const auto found = kept.find(folder); found != kept.end())
            found->probes.insert(clean, reads);
    }
    return reads;
}

}  // namespace cargoconfigreads
