#include "files/DirenvLoads.h"

#include "base/RawName.h"
#include "files/ToolchainFiles.h"
#include "platform/CapturedRun.h"
#include "platform/ChildProcess.h"
#include "platform/CommandSandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

#include <utility>

namespace direnvloads {

namespace {

constexpr int kTimeoutMs = 10000;
constexpr qsizetype kOutputCap = 1024 * 1024;
constexpr int kAsked = 16;  // configurations run a judgement, the rest unchecked

// The variables direnv keeps its own state in.
constexpr const char* kState[] = {"DIRENV_DIR", "DIRENV_FILE", "DIRENV_WATCHES", "DIRENV_DIFF"};

bool exists(const QString& path)
{
    struct stat info {};
    return ::lstat(rawname::encoded(path).constData(), &info) == 0;
}

// The nearest folder at or above folder holding an .envrc or .env; empty when none.
QString holding(const QString& folder)
{
    for (QString above = QDir::cleanPath(folder);; above = QFileInfo(above).path()) {
        const QString prefix = above == u"/" ? QString() : above;
        if (exists(prefix + QStringLiteral("/.envrc")) || exists(prefix + QStringLiteral("/.env")))
            return above;
        if (above == u"/" || above.isEmpty() || above == u".")
            return {};
    }
}

ChildEnvironment withoutState()
{
    ChildEnvironment environment = currentEnvironment();
    for (const char* key : kState)
        environment.remove(QString::fromLatin1(key));
    return environment;
}

// What `direnv status` says in folder with environment; nullopt when it did not answer.
std::optional<QByteArray> status(const QString& direnv, const QString& folder, const ChildEnvironment& environment)
{
    try {
        const capturedrun::Result answer =
            capturedrun::run(direnv, {QStringLiteral("status")}, kTimeoutMs, kOutputCap, {}, folder, false, environment);
        if (answer.timedOut || answer.overCap || answer.crashed || answer.exitCode != 0)
            return std::nullopt;
        return answer.output;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The value after prefix on the line of output that begins with it.
std::optional<QByteArray> line(const QByteArray& output, const QByteArray& prefix)
{
    for (const QByteArray& each : output.split('\n')) {
        if (each.startsWith(prefix))
            return each.mid(prefix.size()).trimmed();
    }
    return std::nullopt;
}

// The folders below top holding a configuration the user allowed, as direnv's list of what the user allowed
// names them (one file each, holding the configuration's path); nullopt when the list cannot be read whole.
std::optional<QList<QString>> allowedBelow(const QString& top, const ChildEnvironment& environment)
{
    constexpr qsizetype kMaxAllowed = 4096;
    QString base = environment.value(QStringLiteral("XDG_DATA_HOME"));
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    const QString list = base + QStringLiteral("/direnv/allow");
    DIR* listing = ::opendir(rawname::encoded(list).constData());
    if (!listing)
        return errno == ENOENT ? std::optional(QList<QString>{}) : std::nullopt;
    const std::unique_ptr<DIR, int (*)(DIR*)> closer(listing, ::closedir);
    QList<QString> found;
    qsizetype seen = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (++seen > kMaxAllowed)
            return std::nullopt;
        const std::optional<QByteArray> text = toolchainfiles::regularText(list + u'/' + rawname::decoded(name), 4096);
        if (!text)
            return std::nullopt;
        const QString path = rawname::decoded(text->endsWith('\n') ? text->chopped(1) : *text);
        if (!path.startsWith(u'/'))
            return std::nullopt;
        if (path.startsWith(top + u'/'))
            found.append(QFileInfo(path).path());
    }
    return found;
}

}  // namespace

bool installed()
{
    return !toolchainfiles::userProgram(QStringLiteral("direnv")).isEmpty();
}

QString loadedReason()
{
    return QStringLiteral("用户已允许的 direnv 配置在进入此目录时会加载此文件");
}

QString loadedByReason(const QString& configuration)
{
    return QStringLiteral("用户已允许的 direnv 配置 ") + configuration + QStringLiteral(" 在进入它所在的目录时会加载此文件");
}

QString uncheckedReason()
{
    return QStringLiteral("用户已允许的 direnv 配置在进入此目录时会运行，无法确认它不加载此文件");
}

const Loads::Judged& Loads::judged(const QString& folder)
{
    static const Judged none;
    const QString nearest = holding(folder);
    if (nearest.isEmpty())
        return none;
    if (const auto found = m_folders.constFind(nearest); found != m_folders.cend())
        return *found;
    if (!m_direnv)
        m_direnv = toolchainfiles::userProgram(QStringLiteral("direnv"));
    if (m_direnv->isEmpty())
        return *m_folders.insert(nearest, {});
    Judged unchecked;
    unchecked.unchecked = true;
    const ChildEnvironment environment = withoutState();
    // What direnv takes here and whether the user allowed it; one it would not run loads nothing.
    const std::optional<QByteArray> found = status(*m_direnv, nearest, environment);
    if (!found)
        return *m_folders.insert(nearest, unchecked);
    const std::optional<QByteArray> allowed = line(*found, "Found RC allowed ");
    const std::optional<QByteArray> configuration = line(*found, "Found RC path ");
    if (!allowed || !configuration)
        return *m_folders.insert(nearest, {});
    if (*allowed != "true" && *allowed != "0")
        return *m_folders.insert(nearest, {});
    const QString file = QDir::cleanPath(rawname::decoded(*configuration));
    if (const auto known = m_configurations.constFind(file); known != m_configurations.cend())
        return *m_folders.insert(nearest, *known);
    if (m_configurations.size() >= kAsked)
        return *m_folders.insert(nearest, unchecked);
    // The configuration run as the user's shell would, in the system's folders, the configuration's folder, the
    // working folder, whose writes are dropped, and direnv's own settings and list of what the user allowed, all
    // else (the homes, /run, /tmp and the sockets there, the network) out of reach; direnv says what it watched.
    QStringList arguments = commandsandbox::systemArguments();
    arguments << QStringLiteral("--tmpfs") << QStringLiteral("/tmp");
    const QString folderOf = QFileInfo(file).path();
    const auto inside = [](const QString& path, const QString& folder) { return path == folder || path.startsWith(folder + u'/'); };
    ChildEnvironment confined = environment;
    QStringList shown;
    for (const auto& [variable, fallback] : {std::pair{"XDG_DATA_HOME", "/.local/share"}, std::pair{"XDG_CONFIG_HOME", "/.config"}}) {
        QString base = environment.value(QString::fromLatin1(variable));
        if (base.isEmpty())
            base = QDir::homePath() + QLatin1String(fallback);
        confined.insert(QString::fromLatin1(variable), base);
        shown.append(base + QStringLiteral("/direnv"));
    }
    if (const QString own = environment.value(QStringLiteral("DIRENV_CONFIG")); !own.isEmpty())
        shown.append(own);
    if (!inside(*m_direnv, QStringLiteral("/usr")))
        shown.append(*m_direnv);
    if (!inside(folderOf, m_top))
        shown.append(folderOf);
    for (const QString& path : std::as_const(shown)) {
        if (QFileInfo::exists(path))
            arguments << QStringLiteral("--ro-bind") << path << path;
    }
    arguments << QStringLiteral("--overlay-src") << m_top << QStringLiteral("--tmp-overlay") << m_top << QStringLiteral("--chdir") << nearest
              << *m_direnv << QStringLiteral("export") << QStringLiteral("json");
    Judged judged = unchecked;
    judged.configuration = file;
    try {
        const capturedrun::Result answer =
            capturedrun::run(commandsandbox::executable(), arguments, kTimeoutMs, kOutputCap, {}, nearest, false, confined);
        // A configuration that fails still has direnv watch what it read.
        const QJsonObject exported = QJsonDocument::fromJson(answer.output).object();
        if (!answer.timedOut && !answer.overCap && !answer.crashed && exported.contains(QStringLiteral("DIRENV_WATCHES"))) {
            ChildEnvironment loaded = environment;
            for (const char* key : kState)
                loaded.insert(QString::fromLatin1(key), exported.value(QString::fromLatin1(key)).toString());
            if (const std::optional<QByteArray> said = status(*m_direnv, nearest, loaded)) {
                judged.unchecked = false;
                for (const QByteArray& each : said->split('\n')) {
                    if (!each.startsWith("Loaded watch: \""))
                        continue;
                    const qsizetype end = each.lastIndexOf("\" - ");
                    const QByteArray quoted = end > 15 ? each.mid(15, end - 15) : QByteArray();
                    // A name direnv had to escape is not read back here.
                    if (quoted.isEmpty() || quoted.contains('\\')) {
                        judged.unchecked = true;
                        continue;
                    }
                    const QString watched = rawname::decoded(quoted);
                    judged.loaded.insert(QDir::cleanPath(QDir::isAbsolutePath(watched) ? watched : nearest + u'/' + watched));
                }
            }
        }
    } catch (const std::exception&) {
    }
    m_configurations.insert(file, judged);
    return *m_folders.insert(nearest, judged);
}

void Loads::lookThroughTree()
{
    m_looked = true;
    if (!installed())
        return;
    // The nearest at or above the top, then every folder below it holding one, nearest first; links not followed.
    QList<QString> holders;
    if (const QString above = holding(m_top); !above.isEmpty())
        holders.append(above);
    QList<QString> pending{QDir::cleanPath(m_top)};
    qsizetype entries = 0;
    for (qsizetype next = 0; next < pending.size(); ++next) {
        const QString place = pending.at(next);
        DIR* listing = ::opendir(rawname::encoded(place).constData());
        if (!listing)
            continue;
        const std::unique_ptr<DIR, int (*)(DIR*)> closer(listing, ::closedir);
        bool holds = false;
        while (const dirent* entry = ::readdir(listing)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            if (++entries > kMaxEntries)
                break;
            if (name == ".envrc" || name == ".env")
                holds = true;
            bool folder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat info {};
                folder = ::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
            }
            if (folder)
                pending.append(place + u'/' + rawname::decoded(name));
        }
        if (holds && !holders.contains(place))
            holders.append(place);
        if (entries > kMaxEntries)
            break;
    }
    // Past the limit, those the user allowed further down, as direnv's list names them; each still asked of it.
    if (entries > kMaxEntries) {
        const std::optional<QList<QString>> allowed = allowedBelow(QDir::cleanPath(m_top), withoutState());
        if (!allowed) {
            m_treeUnchecked = true;
            return;
        }
        for (const QString& place : *allowed) {
            if (!holders.contains(place))
                holders.append(place);
        }
    }
    if (holders.size() > kMaxFolders) {
        m_treeUnchecked = true;
        return;
    }
    for (const QString& place : std::as_const(holders)) {
        const Judged& found = judged(place);
        m_treeUnchecked = m_treeUnchecked || found.unchecked;
        if (!found.configuration.isEmpty() && !m_treeConfigurations.contains(found.configuration))
            m_treeConfigurations.append(found.configuration);
    }
}

std::optional<QString> Loads::refusal(const QString& path)
{
    const QString cleaned = QDir::cleanPath(path);
    const Judged& found = judged(toolchainfiles::existingFolder(QFileInfo(cleaned).path()));
    if (found.loaded.contains(cleaned) && cleaned != found.configuration)
        return loadedReason();
    if (!m_looked)
        lookThroughTree();
    // A configuration is judged for itself only: another that sources it runs it unallowed.
    for (const QString& configuration : std::as_const(m_treeConfigurations)) {
        const Judged& other = m_configurations[configuration];
        if (other.loaded.contains(cleaned) && cleaned != configuration)
            return loadedByReason(configuration.startsWith(m_top + u'/') ? configuration.mid(m_top.size() + 1) : configuration);
    }
    if (found.unchecked || m_treeUnchecked)
        return uncheckedReason();
    return std::nullopt;
}

}  // namespace direnvloads
