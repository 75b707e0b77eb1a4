#include "files/CargoConfigReads.h"

#include "files/ToolchainFiles.h"
#include "platform/CapturedRun.h"
#include "platform/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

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
        // Each value's line ends in its origin: " # /path" for a file's, other words for the environment's.
        QSet<QByteArray> files;
        for (const QByteArray& line : answer.output.split('\n')) {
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
    Answer answer{asked(cargo, folder), {}};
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

bool read(const QString& path)
{
    // Besides the files of its own names, which are judged by them, cargo reads only what ends so.
    if (!path.endsWith(QLatin1String(".toml")))
        return false;
    const std::optional<QSet<QByteArray>> known = files(existingFolder(QFileInfo(path).path()));
    if (!known)
        return true;
    return known->contains(QFile::encodeName(QDir::cleanPath(path)));
}

}  // namespace cargoconfigreads
