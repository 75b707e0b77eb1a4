/*
 * Collects the project's own rules and the skills named in a user message into one text for the
 * model. mentions() extracts the skill names, load() checks that each file exists, asks for
 * approval in ask mode and then reads, and availableSkills() lists what could be named. File
 * access goes through Root, which walks down from one open folder descriptor and refuses links
 * below it. Sizes are looked up before approval and contents are read after it.
 */
#include "projects/ProjectInstructions.h"

#include "base/Errors.h"
#include "base/IcuRegex.h"
#include "projects/process/DirectoryHandle.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ProjectInstructions {

namespace {

const QString preamble = QStringLiteral(
    "以下是当前工作目录中的项目约定和本轮点选的技能，供执行用户任务时参考。当前请求和应用的工具权限优先。技能的相对资源路径以 "
    "SKILL.md 所在目录为起点。");

// Shared by mentions and folder listing, so a listed skill can also be mentioned. The rule admits
// no slash or dot, which keeps a name to a single path piece: "code-review" passes, "../x" and
// "Lint" do not.
bool matchesNameRule(const QString& name)
{
    static const IcuRegex rule(QStringLiteral("^[a-z][a-z0-9-]{0,63}$"));
    return rule.contains(name);
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool isLineBreak(char16_t u)
{
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

WorkspaceError notRegular(const QString& path)
{
    return WorkspaceError(QStringLiteral("项目指令必须是常规文件：") + path);
}

// One open working folder.
class Root {
public:
    // realpath resolves links in the chosen folder's own path, so a project reached through a link
    // still opens although O_NOFOLLOW is set. If it fails, the path is opened as given, and a
    // failure there supplies the error text.
    explicit Root(const QString& folder)
    {
        char buffer[PATH_MAX];
        const QByteArray given = QFile::encodeName(folder);
        const char* resolved = ::realpath(given.constData(), buffer);
        m_handle = DirectoryHandle(::open(resolved ? resolved : given.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!m_handle.isOpen())
            throw WorkspaceError(QStringLiteral("无法打开工作目录 ") + folder + QStringLiteral("：") + systemText(errno));
    }

    WorkspaceError error(const QString& path) const
    {
        return WorkspaceError(QStringLiteral("无法读取项目中的 ") + path + QStringLiteral("：") + systemText(errno));
    }

    // Opens the folder pieces of pieces (all but the last). nullopt: ENOENT on the way.
    std::optional<DirectoryHandle> openFolders(const QStringList& pieces, qsizetype count, bool& missing,
                                               QString& failedPath) const
    {
        missing = false;
        // A duplicate, because current is replaced on the way down and closes its descriptor,
        // while m_handle must stay open for later calls.
        DirectoryHandle current(::fcntl(m_handle.fd(), F_DUPFD_CLOEXEC, 0));
        for (qsizetype i = 0; i < count; ++i) {
            // Each piece is opened relative to the folder before it, so a link at any level fails
            // instead of leading out of the project. For ".agents/skills/lint/SKILL.md" the count
            // is 3 and the file name is left to the caller.
            DirectoryHandle next(::openat(current.fd(), QFile::encodeName(pieces.at(i)).constData(),
                                          O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next.isOpen()) {
                // Separates a folder that does not exist from one that cannot be opened; size()
                // answers the first with nullopt and throws on the second.
                missing = errno == ENOENT;
                failedPath = pieces.first(count).join(QLatin1Char('/'));
                return std::nullopt;
            }
            current = std::move(next);
        }
        return current;
    }

    // nullopt means the file or a folder above it does not exist. An empty file gives 0, which
    // callers must tell apart from nullopt.
    std::optional<qint64> size(const QString& path) const
    {
        const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (pieces.isEmpty())
            return std::nullopt;
        bool missing = false;
        QString failed;
        std::optional<DirectoryHandle> folder = openFolders(pieces, pieces.size() - 1, missing, failed);
        if (!folder) {
            if (missing)
                return std::nullopt;
            throw error(failed);
        }
        struct stat st {};
        // Without following links, a link reports its own type and is then rejected as not a
        // regular file.
        if (::fstatat(folder->fd(), QFile::encodeName(pieces.last()).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                return std::nullopt;
            throw error(path);
        }
        if (!S_ISREG(st.st_mode))
            throw notRegular(path);
        return qint64(st.st_size);
    }

    // Needs a path with at least one piece, as there is no check for an empty one here. A missing
    // file is an error, unlike in size(), because load() has already seen it exist.
    QString read(const QString& path) const
    {
        const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        bool missing = false;
        QString failed;
        std::optional<DirectoryHandle> folder = openFolders(pieces, pieces.size() - 1, missing, failed);
        if (!folder) {
            if (missing)
                throw WorkspaceError(QStringLiteral("项目指令已移动或删除：") + path);
            throw error(path);
        }
        // O_NONBLOCK keeps the open from waiting when the name is a FIFO. The type is then checked
        // on the open descriptor, so the check and the read concern the same file.
        DirectoryHandle file(::openat(folder->fd(), QFile::encodeName(pieces.last()).constData(),
                                      O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        if (!file.isOpen()) {
            if (errno == ENOENT)
                throw WorkspaceError(QStringLiteral("项目指令已移动或删除：") + path);
            throw error(path);
        }
        struct stat st {};
        if (::fstat(file.fd(), &st) != 0)
            throw error(path);
        if (!S_ISREG(st.st_mode))
            throw notRegular(path);
        const QString tooLarge = QStringLiteral("项目指令超过 32 KB：") + path;
        if (st.st_size > kFileLimit)
            throw WorkspaceError(tooLarge);
        // The extra byte reveals a file that has grown since fstat: filling the buffer means the
        // limit is exceeded.
        QByteArray bytes(kFileLimit + 1, Qt::Uninitialized);
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(file.fd(), bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw error(path);
            }
            if (n == 0)
                break;
            got += n;
        }
        bytes.truncate(got);
        if (got > kFileLimit)
            throw WorkspaceError(tooLarge);
        // NUL is valid UTF-8, so it needs its own test.
        if (!QByteArrayView(bytes).isValidUtf8() || bytes.contains('\0'))
            throw WorkspaceError(QStringLiteral("项目指令应使用 UTF-8 纯文本：") + path);
        return QString::fromUtf8(bytes);
    }

    // Lent to the caller; Root keeps ownership and closes it.
    int fd() const { return m_handle.fd(); }

private:
    DirectoryHandle m_handle;
};

}  // namespace

// A mention is the first word of a line, after optional white space. "$lint please" gives "lint",
// while "run $lint" gives nothing. Names come back once each, in the order of their first mention.
QStringList mentions(const QString& text)
{
    QStringList lines;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (isLineBreak(u)) {
            if (!current.isEmpty())
                lines.append(current);
            current.clear();
            if (u == 0x0D && i + 1 < text.size() && text.at(i + 1).unicode() == 0x0A)
                ++i;
        } else {
            current.append(text.at(i));
        }
    }
    if (!current.isEmpty())
        lines.append(current);

    QStringList names;
    std::optional<QString> fence;
    for (const QString& line : lines) {
        qsizetype start = 0;
        while (start < line.size() && line.at(start).isSpace())
            ++start;
        const QStringView trimmed = QStringView(line).sliced(start);
        const QStringView head = trimmed.first(std::min<qsizetype>(3, trimmed.size()));
        // Lines inside a code fence are skipped. A fence closes with the marker that opened it, so
        // "~~~" within a "```" block changes nothing, and an unclosed fence hides the rest of the
        // text.
        if (head == u"```" || head == u"~~~") {
            if (!fence)
                fence = head.toString();
            else if (*fence == head)
                fence.reset();
            continue;
        }
        if (fence || trimmed.isEmpty() || trimmed.front() != u'$')
            continue;
        qsizetype end = 0;
        while (end < trimmed.size() && !trimmed.at(end).isSpace())
            ++end;
        // The word runs up to the next white space, so "$lint," yields "lint," and fails the name
        // rule, as does a lone "$".
        const QString candidate = trimmed.first(end).sliced(1).toString();
        if (matchesNameRule(candidate) && !names.contains(candidate))
            names.append(candidate);
    }
    return names;
}

QCoro::Task<std::optional<QString>> load(std::optional<QString> directory, QString userText, Access mode,
                                         bool includeProjectRules, ApproveCallback approve,
                                         CancellationToken cancellation)
{
    const QStringList names = mentions(userText);
    if (!directory) {
        if (names.isEmpty())
            co_return std::nullopt;
        // Without a folder the skills cannot be resolved, so the message is stopped rather than
        // sent without them.
        throw WorkspaceError(QStringLiteral("请选择包含项目技能的工作目录后再发送。"));
    }
    if (!includeProjectRules && names.isEmpty())
        co_return std::nullopt;

    const Root root(*directory);
    QStringList paths;
    if (includeProjectRules) {
        // At most one rules file is used. An empty AGENTS.override.md does not count, so AGENTS.md
        // is tried next; if neither has content, the rules are left out without an error.
        for (const QString& rule : {QStringLiteral("AGENTS.override.md"), QStringLiteral("AGENTS.md")}) {
            const std::optional<qint64> size = root.size(rule);
            if (size && *size > 0) {
                paths.append(rule);
                break;
            }
        }
    }
    for (const QString& name : names) {
        const QString path = QStringLiteral(".agents/skills/") + name + QStringLiteral("/SKILL.md");
        // Checked for every name before approval and reading, so a misspelled skill fails before
        // the user is asked.
        if (!root.size(path))
            throw WorkspaceError(QStringLiteral("当前项目找不到 $") + name + QStringLiteral(" 技能。预期文件：") +
                                 *directory + QLatin1Char('/') + path);
        paths.append(path);
    }
    if (paths.isEmpty())
        co_return std::nullopt;

    // Only ask mode shows the card; it lists each file on its own line, and nothing has been read
    // yet.
    if (mode == Access::ask) {
        QStringList targets;
        for (const QString& path : paths)
            targets.append(*directory + QLatin1Char('/') + path);
        co_await approve(QStringLiteral("读取项目指令并发送给当前模型"), targets.join(QLatin1Char('\n')),
                         QStringLiteral("doc.text"));
    }

    qsizetype total = 0;
    QStringList sections{preamble};
    for (const QString& path : paths) {
        cancellation.throwIfCancelled();
        const QString text = root.read(path);
        // Counts the UTF-8 bytes of the file texts, summed over all files. The preamble and the
        // "文件" heading lines are not included.
        total += text.toUtf8().size();
        if (total > kTurnLimit)
            throw WorkspaceError(QStringLiteral("本轮项目指令总量超过 64 KB，请精简规则或减少同时使用的技能。"));
        sections.append(QStringLiteral("文件 ") + path + QLatin1Char('\n') + text);
    }
    co_return sections.join(QStringLiteral("\n\n"));
}

// No folder, or no .agents/skills in it, gives an empty list. Other failures to open those folders
// throw.
QStringList availableSkills(const std::optional<QString>& directory)
{
    if (!directory)
        return {};
    const Root root(*directory);
    const QString skills = QStringLiteral(".agents/skills");
    DirectoryHandle current(::fcntl(root.fd(), F_DUPFD_CLOEXEC, 0));
    for (const char* piece : {".agents", "skills"}) {
        DirectoryHandle next(::openat(current.fd(), piece, O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.isOpen()) {
            if (errno == ENOENT)
                return {};
            throw root.error(skills);
        }
        current = std::move(next);
    }
    // fdopendir takes over the descriptor it is given and closedir closes it, so the stream gets a
    // copy and current keeps its own.
    const int copy = ::fcntl(current.fd(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        throw root.error(skills);
    DIR* stream = ::fdopendir(copy);
    if (!stream) {
        // The error is built before the close, which may change errno.
        const WorkspaceError failure = root.error(skills);
        ::close(copy);
        throw failure;
    }
    QStringList names;
    for (;;) {
        // readdir returns null both at the end and on failure, and errno alone tells them apart.
        // It is cleared in each round because the size() lookups below can leave a value behind.
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (!entry)
            break;
        const QString name = QString::fromUtf8(entry->d_name);
        if (!matchesNameRule(name))
            continue;
        // A skill whose SKILL.md is a link, a folder or unreadable is left out without hiding the
        // others.
        try {
            if (root.size(skills + QLatin1Char('/') + name + QStringLiteral("/SKILL.md")))
                names.append(name);
        } catch (const WorkspaceError&) {
        }
    }
    if (errno != 0) {
        const WorkspaceError failure = root.error(skills);
        ::closedir(stream);
        throw failure;
    }
    ::closedir(stream);
    // readdir promises no order, so sorting keeps the list stable between calls.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace ProjectInstructions
