#include "files/CargoConfigReads.h"

#include "base/RawName.h"
#include "files/CargoConfigFiles.h"
#include "files/AskFolder.h"
#include "files/CargoView.h"
#include "files/ToolchainFiles.h"
#include "platform/CapturedRun.h"
#include "platform/ChildProcess.h"
#include "platform/CommandSandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
        const QByteArray base = rawname::encoded(place == QLatin1String("/") ? QString() : place);
        paths.append(base + "/.cargo/config.toml");
        paths.append(base + "/.cargo/config");
        if (place == QLatin1String("/") || place.isEmpty())
            break;
    }
    QByteArray home = qgetenv("CARGO_HOME");
    if (home.isEmpty())
        home = rawname::encoded(QDir::homePath()) + "/.cargo";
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
        const QString origin = rawname::decoded(line.mid(mark + 3).trimmed());
        files.insert(rawname::encoded(QDir::cleanPath(origin)));
        char real[PATH_MAX];
        if (::realpath(rawname::encoded(origin).constData(), real))
            files.insert(QByteArray(real));
    }
    return files;
}

// What cargo said of where its values come from: the files; that it failed; or nothing, the view not made.
struct Asked {
    enum State { told, failed, unconfined } state = failed;
    QSet<QByteArray> files;
};

// Asks cargo in folder, in a view of top read-only, where each value it reads comes from.
Asked asked(const QString& cargo, const QString& folder, const QString& top)
{
    ChildEnvironment environment = cargoview::environment(currentEnvironment(), folder);
    environment.insert(QStringLiteral("RUSTC_BOOTSTRAP"), QStringLiteral("1"));
    try {
        const QStringList arguments = cargoview::arguments(
            {cargo, folder, top, false, {}, {}}, cargo,
            {QStringLiteral("-Zunstable-options"), QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("--show-origin")});
        const capturedrun::Result answer =
            capturedrun::run(commandsandbox::executable(), arguments, kTimeoutMs, kOutputCap, {}, folder, false, environment);
        if (answer.timedOut || answer.overCap || answer.crashed || answer.exitCode != 0)
            return {cargoview::available() ? Asked::failed : Asked::unconfined, {}};
        return {Asked::told, origins(answer.output)};
    } catch (const std::exception&) {
        return {Asked::failed, {}};
    }
}

QString keyOf(const QString& folder, const QString& top)
{
    return folder + u'\n' + top;
}

}  // namespace

namespace {

// files(), and whether cargo could not be confined here to be asked.
std::optional<QSet<QByteArray>> filesOf(const QString& folder, const QString& top, bool& unconfined)
{
    unconfined = false;
    const QString cargo = toolchainfiles::userProgram(QStringLiteral("cargo"));
    if (cargo.isEmpty())
        return QSet<QByteArray>{};
    const QString key = keyOf(folder, top);
    {
        const QMutexLocker lock(&mutex);
        const auto found = kept.constFind(key);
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
    const Asked said = asked(cargo, folder, top);
    // Where cargo cannot be confined it is not asked: what it reads is not known, and asked again next time.
    if (said.state == Asked::unconfined) {
        unconfined = true;
        return std::nullopt;
    }
    Answer answer{said.state == Asked::told ? std::optional(said.files) : std::nullopt, {}, {}};
    // A cargo that answers nowhere, as rustup's proxy with no toolchain to run, reads no configuration here
    // either; one that fails in the view for want of what it needs outside is not known.
    if (!answer.files && cargoview::noToolchain(cargo, folder)) {
        const AskFolder elsewhere;
        if (elsewhere.isValid()) {
            const QString place = QDir(elsewhere.path()).canonicalPath();
            if (asked(cargo, place, place).state == Asked::failed)
                answer.files = QSet<QByteArray>{};
        }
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
    kept.insert(key, answer);
    return answer.files;
}

}  // namespace

std::optional<QSet<QByteArray>> files(const QString& folder, const QString& top)
{
    bool unconfined = false;
    return filesOf(folder, top, unconfined);
}

namespace {

// What a view told of paths: the ones cargo read there; or that cargo failed there; or nothing, no view made
// or cargo not done in time.
struct Probe {
    enum State { told, failed, untold } state = failed;
    QSet<QByteArray> found;
};

Probe probe(const QString& folder, const QString& top, const QList<QByteArray>& paths)
{
    const QString cargo = toolchainfiles::userProgram(QStringLiteral("cargo"));
    if (cargo.isEmpty() || paths.isEmpty())
        return {Probe::told, {}};
    // Each path gets a variable of its own appended, so what it includes still counts; a path that cannot be
    // written in the view (through a link out of top) gets none.
    const QString script = QStringLiteral(
        "i=0; for p in \"$@\"; do mkdir -p -- \"${p%/*}\" 2>/dev/null && "
        "printf '\\n[env.TAMSEL_PROBE_%d]\\nvalue = \"1\"\\n' \"$i\" >> \"$p\" 2>/dev/null; i=$((i+1)); done; "
        "exec \"$TAMSEL_CARGO\" --config 'env.TAMSEL_PROBE_NONE=\"1\"' -Zunstable-options config get --show-origin env");
    const cargoview::Shown view{cargo, folder, top, true, {}, {}};
    QStringList arguments = cargoview::arguments(view, QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral("sh")});
    for (const QByteArray& path : paths)
        arguments.append(rawname::decoded(path));
    ChildEnvironment environment = cargoview::environment(currentEnvironment(), folder);
    environment.insert(QStringLiteral("RUSTC_BOOTSTRAP"), QStringLiteral("1"));
    environment.insert(QStringLiteral("TAMSEL_CARGO"), cargo);
    try {
        const capturedrun::Result answer =
            capturedrun::run(commandsandbox::executable(), arguments, kTimeoutMs, kOutputCap, {}, folder, false, environment);
        // A variable given on cargo's command line keeps [env] there when none of the paths is read.
        if (answer.timedOut || answer.overCap || answer.crashed)
            return {Probe::untold, {}};
        if (answer.exitCode != 0) {
            // Whether the view itself could not be made (no unprivileged overlays here, say).
            const capturedrun::Result bare =
                capturedrun::run(commandsandbox::executable(), cargoview::arguments(view, QStringLiteral("/bin/true"), {}), kTimeoutMs,
                                 kOutputCap, {}, folder, false, environment);
            const bool made = !bare.timedOut && !bare.overCap && !bare.crashed && bare.exitCode == 0;
            return {made ? Probe::failed : Probe::untold, {}};
        }
        const QSet<QByteArray> read = origins(answer.output);
        Probe told{Probe::told, {}};
        for (const QByteArray& path : paths) {
            if (read.contains(rawname::encoded(QDir::cleanPath(rawname::decoded(path)))))
                told.found.insert(path);
        }
        return told;
    } catch (const std::exception&) {
        return {Probe::untold, {}};
    }
}

// Whether a configuration file cargo reads in folder (of its names there and above, of its home, or one it
// gives values from) may include another: a file of those names not there includes nothing.
bool includesInSight(const QString& folder, const std::optional<QSet<QByteArray>>& known)
{
    for (const QByteArray& path : watchedPaths(folder, known)) {
        // Through links, as cargo reads it; never a pipe.
        const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                continue;
            return true;
        }
        // What is not a regular file, too large or unread may include anything.
        if (mayInclude(toolchainfiles::regularTextOf(fd, cargoconfigfiles::kMaxSize)))
            return true;
    }
    return false;
}

}  // namespace

bool mayInclude(const std::optional<QByteArray>& text)
{
    return !text || text->contains("include") || text->contains("\\u") || text->contains("\\U");
}

QSet<QByteArray> readIn(const QString& folder, const QString& top, const QList<QByteArray>& paths, bool unloadedReadsAll)
{
    bool unconfined = false;
    const std::optional<QSet<QByteArray>> known = filesOf(folder, top.isEmpty() ? QString() : QDir::cleanPath(top), unconfined);
    // As where no view of the folder can be made for a path that gives no value yet.
    if (unconfined)
        return includesInSight(folder, std::nullopt) ? QSet<QByteArray>(paths.begin(), paths.end()) : QSet<QByteArray>{};
    if (!known && unloadedReadsAll)
        return QSet<QByteArray>(paths.begin(), paths.end());
    QSet<QByteArray> read;
    QList<QByteArray> unknown;
    {
        const QMutexLocker lock(&mutex);
        const auto found = kept.constFind(keyOf(folder, top.isEmpty() ? QString() : QDir::cleanPath(top)));
        for (const QByteArray& path : paths) {
            const QByteArray clean = rawname::encoded(QDir::cleanPath(rawname::decoded(path)));
            if (known && known->contains(clean)) {
                read.insert(path);
            } else if (found != kept.constEnd() && found->probes.contains(clean)) {
                if (found->probes.value(clean))
                    read.insert(path);
            } else {
                unknown.append(path);
            }
        }
    }
    if (unknown.isEmpty() || top.isEmpty())
        return read;
    const Probe told = probe(folder, QDir::cleanPath(top), unknown);
    switch (told.state) {
    case Probe::told: {
        read += told.found;
        const QMutexLocker lock(&mutex);
        if (const auto found = kept.find(keyOf(folder, QDir::cleanPath(top))); found != kept.end()) {
            for (const QByteArray& path : std::as_const(unknown))
                found->probes.insert(rawname::encoded(QDir::cleanPath(rawname::decoded(path))), told.found.contains(path));
        }
        break;
    }
    case Probe::failed:
        // What a path holding a value stops is no configuration of cargo's (rustup's toolchain file, which its
        // proxy reads first, say); where cargo loads none, no such path is what it lacks.
        break;
    case Probe::untold:
        if (includesInSight(folder, known))
            read += QSet<QByteArray>(unknown.begin(), unknown.end());
        break;
    }
    return read;
}

}  // namespace cargoconfigreads
