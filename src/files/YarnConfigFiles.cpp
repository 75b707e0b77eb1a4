#include "files/YarnConfigFiles.h"

#include "platform/AppPaths.h"
#include "base/RawName.h"
#include "files/AskFolder.h"
#include "files/ToolchainFiles.h"
#include "files/YarnPluginFiles.h"
#include "platform/CapturedRun.h"
#include "platform/ChildProcess.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <mutex>

namespace yarnconfigfiles {

namespace {

constexpr int kTimeoutMs = 10000;
constexpr qsizetype kOutputCap = 64 * 1024;
constexpr int kDepth = 16;  // the folders the scratch file lies below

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

QString handedToReason()
{
    return QStringLiteral("用户的 yarn 配置指定 yarn 的每个命令都运行此文件");
}

QString uncheckedReason()
{
    return QStringLiteral("yarn 会读取的配置文件，无法确认它不让 yarn 运行其他程序");
}

namespace {

// What yarn, asked for the text alone with its hand-over switched off, gives under each spelling of its
// yarn-path (empty when it sets none; yarn-path resolved from the folder asked in, below folder's path);
// nullopt when it could not be asked or did not answer.
std::optional<QList<std::pair<QString, QString>>> asked(const QString& yarn, const QByteArray& whole, QString* folderPath = nullptr)
{
    // Both spellings are taken from either file, so the text is laid where yarn's configuration command reads it.
    // Laid kDepth folders down, so a path that climbs out of the file's folder still lands in the scratch folder.
    AskFolder folder;
    const QDir place(folder.path());
    const QString below = QStringLiteral("d/").repeated(kDepth).chopped(1);
    const QString asker = folder.filePath(below);
    QFile file(asker + QStringLiteral("/.yarnrc"));
    QFile manifest(asker + QStringLiteral("/package.json"));
    if (!folder.isValid() || !place.mkpath(QStringLiteral("home")) || !place.mkpath(below) || !file.open(QIODevice::WriteOnly) ||
        file.write(whole) != whole.size() || !manifest.open(QIODevice::WriteOnly) || manifest.write("{}\n") != 3)
        return std::nullopt;
    file.close();
    manifest.close();
    if (folderPath)
        *folderPath = QDir(asker).canonicalPath();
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
    QList<std::pair<QString, QString>> values;
    for (const char* key : {"yarn-path", "yarnPath"}) {
        try {
            const capturedrun::Result answer = capturedrun::run(
                yarn, {QStringLiteral("--offline"), QStringLiteral("--silent"), QStringLiteral("config"), QStringLiteral("get"),
                       QString::fromLatin1(key)},
                kTimeoutMs, kOutputCap, {}, asker, false, environment);
            if (answer.timedOut || answer.overCap || answer.crashed || answer.exitCode != 0)
                return std::nullopt;
            const QByteArray value = answer.output.trimmed();
            if (value.isEmpty())
                return std::nullopt;
            values.append({QString::fromLatin1(key), value == "undefined" ? QString() : QString::fromUtf8(value)});
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return values;
}

// Whether the user's yarn starts and answers, asked once while its program and the node variables it starts
// with stay as they were.
bool yarnStarts()
{
    static std::mutex lock;
    static QString question;
    static bool starts = false;
    const QString yarn = usersYarn();
    if (yarn.isEmpty())
        return false;
    const ChildEnvironment environment = currentEnvironment();
    const QString key = yarn + u'\n' + QString::number(QFileInfo(yarn).lastModified().toMSecsSinceEpoch()) + u'\n' +
                        environment.value(QStringLiteral("NODE_PATH")) + u'\n' + environment.value(QStringLiteral("NODE_OPTIONS"));
    {
        const std::lock_guard held(lock);
        if (key == question)
            return starts;
    }
    const bool answered = asked(yarn, QByteArray()).has_value();
    const std::lock_guard held(lock);
    question = key;
    starts = answered;
    return starts;
}

}  // namespace

std::optional<QString> refusal(const std::optional<QByteArray>& whole)
{
    // A yarn that cannot start reads no configuration.
    const QString yarn = usersYarn();
    if (yarn.isEmpty() || !yarnStarts())
        return std::nullopt;
    if (!whole || whole->size() > kMaxSize)
        return uncheckedReason();
    const std::optional<QList<std::pair<QString, QString>>> values = asked(yarn, *whole);
    if (!values)
        return uncheckedReason();
    QStringList keys;
    for (const auto& [key, value] : *values) {
        if (!value.isEmpty())
            keys.append(key);
    }
    if (keys.isEmpty())
        return std::nullopt;
    return QStringLiteral("yarn 的每个命令都会运行此文件指定的程序：") + keys.join(QStringLiteral("、"));
}

std::optional<QString> handedTo(const QByteArray& whole, const QString& folder)
{
    const QString yarn = usersYarn();
    if (yarn.isEmpty())
        return QString();
    if (whole.size() > kMaxSize)
        return std::nullopt;
    QString asker;
    const std::optional<QList<std::pair<QString, QString>>> values = asked(yarn, whole, &asker);
    if (!values)
        return std::nullopt;
    for (const auto& [key, value] : *values) {
        if (value.isEmpty())
            continue;
        // yarn gives yarn-path from the folder it read the file in; the other spelling as written, which yarn
        // takes from the file's folder in its .yml file.
        const QString cleaned = QDir::cleanPath(value);
        if (cleaned == asker || cleaned.startsWith(asker + u'/'))
            return QDir::cleanPath(folder + cleaned.mid(asker.size()));
        // One that climbed out of the file's folder, resolved from it the same way.
        const QString scratch = QDir::cleanPath(asker + QStringLiteral("/..").repeated(kDepth));
        if (cleaned.startsWith(scratch + u'/'))
            return QDir::cleanPath(folder + u'/' + QDir(asker).relativeFilePath(cleaned));
        return QDir::isAbsolutePath(cleaned) ? cleaned : QDir::cleanPath(folder + u'/' + cleaned);
    }
    return QString();
}

bool configurationAbove(const QString& folder)
{
    for (QString above = QDir::cleanPath(folder);; above = QFileInfo(above).path()) {
        for (const char* name : {"/.yarnrc", "/.yarnrc.yml"}) {
            struct stat info {};
            if (::lstat(rawname::encoded((above == u"/" ? QString() : above) + QLatin1String(name)).constData(), &info) == 0)
                return true;
        }
        if (above == u"/" || above.isEmpty() || above == u".")
            return false;
    }
}

bool installed()
{
    return !usersYarn().isEmpty();
}

const HandOvers::Folder& HandOvers::folder(const QString& path)
{
    constexpr int kAsked = 32;
    if (const auto found = m_folders.constFind(path); found != m_folders.cend())
        return *found;
    Folder judged;
    // The plugins a yarn 2 or later loads there, asked of it where its configuration file stands.
    if (struct stat info {}; ::lstat(rawname::encoded(path + (path.endsWith(u'/') ? QString() : QStringLiteral("/")) + QStringLiteral(".yarnrc.yml")).constData(), &info) == 0) {
        const std::optional<QStringList> plugins = ++m_asked > kAsked ? std::nullopt : yarnpluginfiles::loadedPlugins(path);
        if (plugins)
            judged.programs += *plugins;
        else
            judged.unchecked = true;
    }
    for (const char* name : {".yarnrc", ".yarnrc.yml"}) {
        const QString file = path + (path.endsWith(u'/') ? QString() : QStringLiteral("/")) + QLatin1String(name);
        struct stat info {};
        if (::lstat(rawname::encoded(file).constData(), &info) != 0)
            continue;
        // A yarn that cannot start, or none, hands over to nothing: asked once, where such a file stands.
        if (!m_hasYarn)
            m_hasYarn = yarnStarts();
        if (!*m_hasYarn)
            break;
        // What yarn said of the file as it stands now, kept for the process.
        struct Said {
            dev_t device;
            ino_t inode;
            off_t size;
            struct timespec changed;
            std::optional<QString> program;
        };
        static std::mutex lock;
        static QHash<QString, Said> said;
        const auto same = [&](const Said& kept) {
            return kept.device == info.st_dev && kept.inode == info.st_ino && kept.size == info.st_size &&
                   kept.changed.tv_sec == info.st_ctim.tv_sec && kept.changed.tv_nsec == info.st_ctim.tv_nsec;
        };
        std::optional<QString> program;
        bool known = false;
        {
            const std::lock_guard held(lock);
            if (const auto found = said.constFind(file); found != said.cend() && same(*found)) {
                program = found->program;
                known = true;
            }
        }
        if (!known) {
            const std::optional<QByteArray> text = toolchainfiles::regularText(file, kMaxSize);
            if (!text || ++m_asked > kAsked) {
                judged.unchecked = true;
                continue;
            }
            program = handedTo(*text, path);
            if (program) {
                const std::lock_guard held(lock);
                said.insert(file, Said{info.st_dev, info.st_ino, info.st_size, info.st_ctim, program});
            }
        }
        if (!program)
            judged.unchecked = true;
        else if (!program->isEmpty())
            judged.programs.append(*program);
    }
    return *m_folders.insert(path, judged);
}

void HandOvers::lookBelowTop()
{
    constexpr qsizetype kMaxEntries = 100000;
    m_looked = true;
    if (m_top.isEmpty() || !installed())
        return;
    QStringList holding;
    // Nearest folders first; a tree too large to walk (a home folder, a giant checkout) is looked at to the
    // limit only, rather than every write in it asking.
    QStringList pending{QDir::cleanPath(m_top)};
    qsizetype next = 0;
    qsizetype entries = 0;
    bool full = false;
    while (next < pending.size() && !full) {
        const QString place = pending.at(next++);
        DIR* listing = ::opendir(rawname::encoded(place).constData());
        if (!listing)
            continue;
        const std::unique_ptr<DIR, int (*)(DIR*)> closer(listing, ::closedir);
        bool holds = false;
        while (const dirent* entry = ::readdir(listing)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            if (++entries > kMaxEntries) {
                full = true;
                break;
            }
            if (named(name))
                holds = true;
            // What yarn is never run in: the installed packages and the repository's own store.
            if (name == "node_modules" || name == ".git")
                continue;
            bool isFolder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat info {};
                isFolder = ::lstat(rawname::encoded(place + u'/' + rawname::decoded(name)).constData(), &info) == 0 && S_ISDIR(info.st_mode);
            }
            if (isFolder)
                pending.append(place + u'/' + rawname::decoded(name));
        }
        if (holds)
            holding.append(place);
    }
    for (const QString& place : std::as_const(holding)) {
        const Folder& judged = folder(place);
        m_belowPrograms += judged.programs;
        m_belowUnchecked = m_belowUnchecked || judged.unchecked;
    }
}

std::optional<QString> HandOvers::refusal(const QString& path)
{
    const QString cleaned = QDir::cleanPath(path);
    // The folder's files and those above it, then the home's, which yarn reads wherever it runs.
    QStringList places;
    for (QString above = QFileInfo(cleaned).path();; above = QFileInfo(above).path()) {
        places.append(above);
        if (above == u"/" || above.isEmpty())
            break;
    }
    if (const QString home = QDir::cleanPath(apppaths::home()); !home.isEmpty() && home.startsWith(u'/') && !places.contains(home))
        places.append(home);
    for (const QString& place : std::as_const(places)) {
        const Folder& judged = folder(place);
        if (judged.programs.contains(cleaned))
            return handedToReason();
        if (judged.unchecked)
            return uncheckedReason();
    }
    if (!m_looked)
        lookBelowTop();
    if (m_belowPrograms.contains(cleaned))
        return handedToReason();
    if (m_belowUnchecked)
        return uncheckedReason();
    return std::nullopt;
}

}  // namespace yarnconfigfiles
