#include "platform/ToolchainCredentials.h"

#include "base/SensitivePath.h"
#include "platform/TreeWatch.h"

#include <QFile>
#include <QHash>
#include <QList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

namespace toolchaincredentials {

namespace {

// Near the top the wider rule of base/SensitivePath holds; below it that rule
// would cover the libraries' own modules (Python's secrets.py).
constexpr int kNearTop = 2;
constexpr int kMaxDepth = 128;
// A folder or file changed this recently may change again within the same tick of its clock.
constexpr qint64 kRacyNanoseconds = 2'000'000'000;
// Past this many folders kept the cache starts again.
constexpr qsizetype kCacheLimit = 1'000'000;
// Folders below one toolchain watched at most (all toolchains together take only the toolchains' share of
// platform/KernelWatches), and toolchains whose look is kept so.
constexpr int kMostWatched = 32768;
constexpr qsizetype kMostKept = 16;
constexpr qsizetype kMostWalked = 1024;
// A key in a PEM file lies after its certificates, if any.
constexpr qsizetype kKeyHeadBytes = 64 * 1024;

struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    qint64 changed = 0;
    qint64 modified = 0;
    off_t size = 0;
    bool operator==(const Stamp&) const = default;
};

qint64 nanoseconds(const struct timespec& time)
{
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

Stamp stampOf(const struct stat& info)
{
    return {info.st_dev, info.st_ino, nanoseconds(info.st_ctim), nanoseconds(info.st_mtim), info.st_size};
}

// What one folder holds, as far as the walk cares.
struct Listing {
    Stamp stamp;
    QList<QByteArray> folders;         // walked further
    QList<QByteArray> coveredFolders;  // names
    QList<QByteArray> coveredFiles;
    QList<QByteArray> keyCandidates;   // whose bytes decide
    qsizetype entries = 0;
};

struct Cache {
    std::mutex lock;
    QHash<QByteArray, Listing> listings;          // by path and whether near the top
    QHash<QByteArray, std::pair<Stamp, bool>> keys;  // by path: whether it holds a private key
};

Cache& cache()
{
    static Cache state;
    return state;
}

bool isKeyFolderName(const QString& name)
{
    static const QStringList names{QStringLiteral(".git"), QStringLiteral(".ssh"), QStringLiteral(".aws"), QStringLiteral(".gnupg")};
    return names.contains(name, Qt::CaseInsensitive);
}

bool isKeyCandidate(const QString& name)
{
    return name.endsWith(QStringLiteral(".pem"), Qt::CaseInsensitive) || name.endsWith(QStringLiteral(".key"), Qt::CaseInsensitive);
}

bool holdsPrivateKey(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;  // what this user cannot read, the confined command cannot either
    QByteArray head(kKeyHeadBytes, '\0');
    qsizetype got = 0;
    while (got < head.size()) {
        const ssize_t n = ::read(fd, head.data() + got, size_t(head.size() - got));
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    head.truncate(got);
    return head.contains("PRIVATE KEY-----");
}

std::optional<Listing> read(const QByteArray& path, bool nearTop)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(fd), ::closedir);
    if (!listing) {
        ::close(fd);
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    Listing out;
    out.stamp = stampOf(info);
    while (const dirent* entry = ::readdir(listing.get())) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        ++out.entries;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat one {};
            if (::fstatat(fd, entry->d_name, &one, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(one.st_mode) ? DT_DIR : S_ISREG(one.st_mode) ? DT_REG : S_ISLNK(one.st_mode) ? DT_LNK : DT_UNKNOWN;
        }
        // A link's own place cannot be covered; what it leads to is covered where it lies, when it is shown.
        if (type == DT_LNK)
            continue;
        const QByteArray name(entry->d_name);
        const QString text = QFile::decodeName(name);
        const bool folder = type == DT_DIR;
        const bool covered = isCredentialName(text) || isKeyFolderName(text) ||
                             (nearTop && sensitivepath::isSensitive(text)) ||
                             (!folder && (text.endsWith(QStringLiteral(".p12"), Qt::CaseInsensitive) ||
                                          text.endsWith(QStringLiteral(".pfx"), Qt::CaseInsensitive) ||
                                          text.endsWith(QStringLiteral(".ppk"), Qt::CaseInsensitive)));
        if (covered)
            (folder ? out.coveredFolders : out.coveredFiles).append(name);
        else if (folder)
            out.folders.append(name);
        else if (type == DT_REG && isKeyCandidate(text))
            out.keyCandidates.append(name);
    }
    return out;
}

struct Walk {
    qint64 startedAt = 0;
    qsizetype entries = 0;
    qsizetype folders = 0;  // walked
    Found found;
    // Filled outside the lock, merged after.
    QHash<QByteArray, Listing> read;
    QHash<QByteArray, std::pair<Stamp, bool>> keys;
};

bool settled(const Stamp& stamp, qint64 startedAt)
{
    return stamp.changed < startedAt - kRacyNanoseconds && stamp.modified < startedAt - kRacyNanoseconds;
}

std::optional<Listing> cached(const QByteArray& key, const Stamp& stamp)
{
    Cache& state = cache();
    const std::lock_guard guard(state.lock);
    const auto it = state.listings.constFind(key);
    if (it == state.listings.cend() || it->stamp != stamp)
        return std::nullopt;
    return *it;
}

std::optional<bool> cachedKey(const QByteArray& path, const Stamp& stamp)
{
    Cache& state = cache();
    const std::lock_guard guard(state.lock);
    const auto it = state.keys.constFind(path);
    if (it == state.keys.cend() || it->first != stamp)
        return std::nullopt;
    return it->second;
}

bool walk(const QByteArray& path, int depth, Walk& state)
{
    if (depth > kMaxDepth)
        return true;
    const bool nearTop = depth <= kNearTop;
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return true;
    // Paths hold no NUL: what follows it tells which rule the listing was read with.
    const QByteArray key = path + QByteArray(nearTop ? "\0n" : "\0d", 2);
    std::optional<Listing> listing = cached(key, stampOf(info));
    if (!listing) {
        listing = read(path, nearTop);
        if (!listing)
            return true;  // unreadable to this user, and so to the command
        if (settled(listing->stamp, state.startedAt))
            state.read.insert(key, *listing);
    }
    state.entries += listing->entries;
    ++state.folders;
    if (state.entries > kEntryLimit)
        return false;
    const QByteArray prefix = path + '/';
    for (const QByteArray& name : listing->coveredFolders)
        state.found.folders.append(QFile::decodeName(prefix + name));
    for (const QByteArray& name : listing->coveredFiles)
        state.found.files.append(QFile::decodeName(prefix + name));
    for (const QByteArray& name : listing->keyCandidates) {
        const QByteArray file = prefix + name;
        struct stat one {};
        if (::lstat(file.constData(), &one) != 0 || !S_ISREG(one.st_mode))
            continue;
        const Stamp stamp = stampOf(one);
        std::optional<bool> holds = cachedKey(file, stamp);
        if (!holds) {
            holds = holdsPrivateKey(file);
            if (settled(stamp, state.startedAt))
                state.keys.insert(file, {stamp, *holds});
        }
        if (*holds)
            state.found.files.append(QFile::decodeName(file));
    }
    for (const QByteArray& name : listing->folders) {
        if (!walk(prefix + name, depth + 1, state))
            return false;
    }
    return true;
}

}  // namespace

bool isCredentialName(const QString& name)
{
    static const QStringList names{
        QStringLiteral("pip.conf"),         QStringLiteral("pip.ini"),         QStringLiteral(".pypirc"),
        QStringLiteral(".npmrc"),           QStringLiteral("npmrc"),           QStringLiteral(".yarnrc"),
        QStringLiteral(".yarnrc.yml"),      QStringLiteral(".netrc"),          QStringLiteral("_netrc"),
        QStringLiteral("credentials.toml"), QStringLiteral("credentials"),     QStringLiteral(".git-credentials"),
        QStringLiteral(".pgpass"),          QStringLiteral(".env"),            QStringLiteral("id_rsa"),
        QStringLiteral("id_dsa"),           QStringLiteral("id_ecdsa"),        QStringLiteral("id_ed25519"),
        QStringLiteral("id_ecdsa_sk"),      QStringLiteral("id_ed25519_sk"),
    };
    return names.contains(name, Qt::CaseInsensitive);
}

namespace {

// What a walk found below a folder, with the kernel's watch of every folder below it set before the walk began:
// while the watch reports nothing, nothing below changed since.
struct Watched {
    std::shared_ptr<TreeWatch::Watches> watches;
    Found found;
};

struct KeptFinds {
    std::mutex lock;
    QHash<QString, Watched> kept;
    QHash<QString, qsizetype> walked;  // the folders the last walk below each went through, at least what a watch takes
};

KeptFinds& keptFinds()
{
    static KeptFinds* shared = new KeptFinds;  // left to the end of the process: a look may still run then
    return *shared;
}

qsizetype lastWalked(const QString& folder)
{
    KeptFinds& shared = keptFinds();
    const std::lock_guard guard(shared.lock);
    return shared.walked.value(folder, 0);
}

std::optional<Found> keptFind(const QString& folder)
{
    KeptFinds& shared = keptFinds();
    const std::lock_guard guard(shared.lock);
    const auto it = shared.kept.find(folder);
    if (it == shared.kept.end())
        return std::nullopt;
    if (TreeWatch::unchanged(*it->watches))
        return it->found;
    shared.kept.erase(it);
    return std::nullopt;
}

}  // namespace

std::optional<Found> find(const QString& folder)
{
    if (std::optional<Found> kept = keptFind(folder))
        return kept;
    // Watched before the walk: what changes while it goes shows in the watch. One known to need more watches
    // than are left is not tried: it would take them all for a moment, and then be refused.
    std::shared_ptr<TreeWatch::Watches> watches;
    if (lastWalked(folder) <= KernelWatches::room(KernelWatches::Pool::toolchains))
        watches = TreeWatch::watch(TreeWatch::Folders{{folder}, {}, {}, {}}, kMostWatched, KernelWatches::Pool::toolchains);
    Walk state;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    state.startedAt = nanoseconds(now);
    const bool within = walk(QFile::encodeName(folder), 0, state);
    Cache& shared = cache();
    {
        const std::lock_guard guard(shared.lock);
        if (shared.listings.size() + state.read.size() > kCacheLimit) {
            shared.listings.clear();
            shared.keys.clear();
        }
        shared.listings.insert(state.read);
        shared.keys.insert(state.keys);
    }
    KeptFinds& kept = keptFinds();
    const std::lock_guard guard(kept.lock);
    if (kept.walked.size() >= kMostWalked)
        kept.walked.clear();
    kept.walked.insert(folder, state.folders);
    if (!within)
        return std::nullopt;
    if (watches) {
        if (kept.kept.size() >= kMostKept)
            kept.kept.clear();
        kept.kept.insert(folder, Watched{std::move(watches), state.found});
    }
    return std::move(state.found);
}

void forget()
{
    {
        KeptFinds& kept = keptFinds();
        const std::lock_guard guard(kept.lock);
        kept.kept.clear();
        kept.walked.clear();
    }
    Cache& state = cache();
    const std::lock_guard guard(state.lock);
    state.listings.clear();
    state.keys.clear();
}

}  // namespace toolchaincredentials
