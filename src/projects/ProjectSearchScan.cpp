#include "projects/ProjectSearch.h"

#include "base/Errors.h"
#include "base/Text.h"

#include <QByteArray>
#include <QFile>

#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ProjectSearch {

namespace {

QSet<QString> setOf(std::initializer_list<const char*> names)
{
    QSet<QString> out;
    for (const char* name : names)
        out.insert(QString::fromLatin1(name));
    return out;
}

double uptime()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool isLineBreak(char16_t u)
{
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Lines split at every break; CR LF is one break; a trailing break leaves a last empty line.
QList<QStringView> splitLines(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (!isLineBreak(u))
            continue;
        lines.append(text.sliced(start, i - start));
        if (u == 0x0D && i + 1 < text.size() && text.at(i + 1).unicode() == 0x0A)
            ++i;
        start = i + 1;
    }
    lines.append(text.sliced(start));
    return lines;
}

bool needsEscaping(const QString& path)
{
    for (QChar c : path) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return true;
    }
    return false;
}

QString escaped(const QString& path)
{
    QString out = QStringLiteral("\"");
    for (QChar c : path) {
        if (c == u'"' || c == u'\\') {
            out += QLatin1Char('\\');
            out += c;
        } else if (c == u'\n') {
            out += QStringLiteral("\\n");
        } else if (c == u'\r') {
            out += QStringLiteral("\\r");
        } else if (c == u'\t') {
            out += QStringLiteral("\\t");
        } else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            out += QStringLiteral("\\u{%1}").arg(c.unicode(), 0, 16);
        } else {
            out += c;
        }
    }
    return out + QLatin1Char('"');
}

// One excerpt: at most 360 characters from startGrapheme, with "…" at cut ends.
QString excerpt(QStringView line, qsizetype startGrapheme)
{
    const qsizetype from = startGrapheme > 0 ? text::graphemeOffset(line, startGrapheme) : 0;
    const QStringView rest = line.sliced(from);
    const qsizetype length = text::graphemeOffset(rest, 360);
    QString out;
    if (from > 0)
        out += QStringLiteral("…");
    out += rest.first(length);
    if (length < rest.size())
        out += QStringLiteral("…");
    return out;
}

// allowsEntry on a name as the folder gives it: false for names that are not
// UTF-8. ASCII names are tested without building a string.
bool allowsRawEntry(const char* raw)
{
    static const auto lowered = [] {
        std::unordered_set<std::string> names;
        for (const QSet<QString>* set : {&skippedDirectories(), &skippedFiles()})
            for (const QString& name : *set)
                names.insert(name.toStdString());
        std::unordered_set<std::string> extensions;
        for (const QString& name : skippedExtensions())
            extensions.insert(name.toStdString());
        return std::pair{std::move(names), std::move(extensions)};
    }();
    char lower[256];
    size_t length = 0;
    for (; raw[length] != 0; ++length) {
        const auto c = static_cast<unsigned char>(raw[length]);
        if (c >= 0x80 || length == sizeof lower) {
            const QByteArrayView bytes(raw, qsizetype(std::strlen(raw)));
            return bytes.isValidUtf8() && allowsEntry(QString::fromUtf8(bytes));
        }
        lower[length] = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    const std::string_view name(lower, length);
    if (name.starts_with('.') || lowered.first.contains(std::string(name)))
        return false;
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos || !lowered.second.contains(std::string(name.substr(dot + 1)));
}

class Scan {
public:
    Scan(const Options& options, const Limits& limits, const std::atomic<bool>& cancelled)
        : m_options(options), m_limits(limits), m_cancelled(cancelled), m_deadline(uptime() + limits.seconds),
          m_pattern(options.filePattern ? options.filePattern->toUtf8() : QByteArray()), m_queryUtf8(options.query.toUtf8())
    {
    }

    void throwIfCancelled() const
    {
        if (m_cancelled.load(std::memory_order_relaxed))
            throw Cancelled();
    }

    bool scanLimitPassed() const { return m_entries > m_limits.entries - 1 || m_bytesRead > m_limits.bytes - 1; }

    bool checkLimit()
    {
        throwIfCancelled();
        if (uptime() >= m_deadline)
            m_limit = QStringLiteral("时间上限");
        if (scanLimitPassed()) {
            m_limit = QStringLiteral("扫描上限");
            return true;
        }
        return m_limit.has_value();
    }

    // Before each folder: false when the search must stop.
    bool mayStartFolder()
    {
        throwIfCancelled();
        if (uptime() >= m_deadline)
            m_limit = QStringLiteral("时间上限");
        if (scanLimitPassed()) {
            m_limit = QStringLiteral("扫描上限");
            return false;
        }
        return !m_limit.has_value();
    }

    void walk(int dirFd, const QString& prefix, int depth)
    {
        if (depth > m_limits.depth - 1) {
            ++m_skipped;
            return;
        }
        const int copy = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) {
            ++m_skipped;
            return;
        }
        DIR* stream = ::fdopendir(copy);
        if (!stream) {
            ::close(copy);
            ++m_skipped;
            return;
        }
        struct StreamCloser {
            DIR* stream;
            ~StreamCloser() { ::closedir(stream); }
        } closer{stream};
        ::rewinddir(stream);
        const int streamFd = ::dirfd(stream);

        while (!checkLimit()) {
            errno = 0;
            const dirent* entry = ::readdir(stream);
            if (!entry) {
                if (errno != 0)
                    ++m_skipped;
                break;
            }
            ++m_entries;
            const char* rawName = entry->d_name;
            if (!allowsRawEntry(rawName))
                continue;
            // The entry's type as the folder gives it spares a stat of each
            // regular file and folder; the opened file is checked again.
            bool folder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat st {};
                if (::fstatat(streamFd, rawName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    ++m_skipped;
                    continue;
                }
                folder = S_ISDIR(st.st_mode);
                if (!folder && !S_ISREG(st.st_mode))
                    continue;
                if (!folder && st.st_size > m_limits.fileBytes && !filteredOut(rawName)) {
                    ++m_skipped;
                    continue;
                }
            } else if (!folder && entry->d_type != DT_REG) {
                continue;
            }
            if (!folder && filteredOut(rawName))
                continue;
            const int flags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | (folder ? O_DIRECTORY : 0);
            DirectoryHandle handle(::openat(streamFd, rawName, flags));
            if (!handle.isOpen()) {
                ++m_skipped;
                continue;
            }
            if (folder) {
                const QString name = QString::fromUtf8(rawName);
                walk(handle.fd(), prefix.isEmpty() ? name : prefix + QLatin1Char('/') + name, depth + 1);
            } else if (read(handle.fd())) {
                const QString name = QString::fromUtf8(rawName);
                searchText(prefix.isEmpty() ? name : prefix + QLatin1Char('/') + name);
            }
        }
    }

    bool filteredOut(const char* rawName) const
    {
        return m_options.filePattern && ::fnmatch(m_pattern.constData(), rawName, 0) != 0;
    }

    // Reads the file into the scan's buffer; true when it holds text that
    // contains the query (case-sensitive) or may contain it (ignoring case).
    bool read(int fd)
    {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > m_limits.fileBytes) {
            ++m_skipped;
            return false;
        }
        if (m_buffer.size() != m_limits.fileBytes + 1)
            m_buffer = QByteArray(m_limits.fileBytes + 1, Qt::Uninitialized);
        char* data = m_buffer.data();
        qsizetype got = 0;
        while (got < m_buffer.size()) {
            const ssize_t n = ::read(fd, data + got, size_t(m_buffer.size() - got));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                ++m_skipped;
                return false;
            }
            if (n == 0)
                break;
            got += n;
            // A regular file holds what fstat gave: no read to find its end.
            if (got == st.st_size)
                break;
        }
        m_bytesRead += got;
        if (got > m_limits.fileBytes)
            return false;
        const QByteArrayView bytes(data, got);
        // One pass: a control byte other than tab, LF, FF or CR means binary;
        // text of ASCII alone needs no UTF-8 check.
        // Byte-wide operations only, so the loop runs on vectors.
        unsigned char control = 0;
        unsigned char high = 0;
        for (char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            control |= static_cast<unsigned char>((b < 0x20) & (b != '\t') & (b != '\n') & (b != '\f') & (b != '\r'));
            high |= b;
        }
        if (control)
            return false;
        if ((high & 0x80) && !bytes.isValidUtf8())
            return false;
        ++m_filesRead;
        // A file without the query needs no lines: the first line's limit test is all it would do.
        if (m_options.caseSensitive && !bytes.contains(m_queryUtf8)) {
            testLimitsBeforeLine();
            return false;
        }
        m_text = bytes;
        return true;
    }

    void searchText(const QString& path)
    {
        const Qt::CaseSensitivity sensitivity = m_options.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
        const QString text = QString::fromUtf8(m_text);
        if (!m_options.caseSensitive && !text.contains(m_options.query, sensitivity)) {
            testLimitsBeforeLine();
            return;
        }
        const QString shown = needsEscaping(path) ? escaped(path) : path;
        const QList<QStringView> lines = splitLines(text);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i % 128 == 0 && !testLimitsBeforeLine())
                return;
            const qsizetype at = lines.at(i).indexOf(m_options.query, 0, sensitivity);
            if (at < 0)
                continue;
            const QString block = matchBlock(lines, i, at, shown);
            const qsizetype size = text::utf8Size(block);
            if (m_outputBytes + size >= m_limits.outputBytes) {
                m_limit = QStringLiteral("输出上限");
                return;
            }
            m_matches.append(block);
            m_outputBytes += size;
            if (m_matches.size() >= m_options.maxResults) {
                m_limit = QStringLiteral("返回数量上限");
                return;
            }
        }
    }

    // The test before every 128th line of a file: false when the file must stop.
    bool testLimitsBeforeLine()
    {
        throwIfCancelled();
        if (uptime() >= m_deadline)
            m_limit = QStringLiteral("时间上限");
        if (scanLimitPassed()) {
            m_limit = QStringLiteral("扫描上限");
            return false;
        }
        return !m_limit.has_value();
    }

    QString matchBlock(const QList<QStringView>& lines, qsizetype index, qsizetype at, const QString& shown) const
    {
        QStringList out{shown + QLatin1Char(':') + QString::number(index + 1)};
        const qsizetype first = std::max<qsizetype>(0, index - m_options.context);
        const qsizetype last = std::min<qsizetype>(lines.size() - 1, index + m_options.context);
        for (qsizetype i = first; i <= last; ++i) {
            const QStringView line = lines.at(i);
            qsizetype start = 0;
            if (i == index)
                start = std::max<qsizetype>(0, text::graphemeCount(line.first(at)) - 70);
            out.append((i == index ? QStringLiteral("> ") : QStringLiteral("  ")) + QString::number(i + 1) +
                       QStringLiteral(" | ") + excerpt(line, start));
        }
        return out.join(QLatin1Char('\n'));
    }

    QString report() const
    {
        QStringList parts{QStringLiteral("已检索 %1 个文本文件，返回 %2 处匹配。").arg(m_filesRead).arg(m_matches.size())};
        if (m_limit)
            parts.append(QStringLiteral("搜索达到") + *m_limit + QStringLiteral("。可通过 subdirectory 或更具体的搜索词缩小范围。"));
        if (m_skipped > 0)
            parts.append(QStringLiteral("跳过 %1 个无法读取、过深或过大的项目项。").arg(m_skipped));
        parts.append(m_matches);
        return parts.join(QStringLiteral("\n\n"));
    }

private:
    const Options& m_options;
    const Limits& m_limits;
    const std::atomic<bool>& m_cancelled;
    double m_deadline;
    QByteArray m_pattern;
    QByteArray m_queryUtf8;
    QByteArray m_buffer;      // the file being read
    QByteArrayView m_text;    // its text, after a read that found it
    qint64 m_entries = 0;
    qint64 m_bytesRead = 0;
    qint64 m_filesRead = 0;
    qint64 m_skipped = 0;
    qint64 m_outputBytes = 0;
    QStringList m_matches;
    std::optional<QString> m_limit;
};

}  // namespace

const QSet<QString>& skippedDirectories()
{
    static const QSet<QString> names = setOf({"node_modules", "bower_components", "vendor", "pods", "carthage",
                                              "deriveddata", "build", "dist", "target", "coverage", "__pycache__",
                                              "venv", "site-packages", "xcuserdata", "sourcemap", "index.noindex"});
    return names;
}

const QSet<QString>& skippedFiles()
{
    static const QSet<QString> names = setOf(
        {"credentials", "credentials.json", "credentials.yml", "credentials.yaml", "secrets", "secrets.json",
         "secrets.yml", "secrets.yaml", "credentials.txt", "credentials.ini", "credentials.toml", "secrets.txt",
         "secrets.toml", "secrets.env", "id_rsa", "id_ed25519", "id_ecdsa", "id_dsa", "auth.json", "kubeconfig",
         "google-services.json"});
    return names;
}

const QSet<QString>& skippedExtensions()
{
    static const QSet<QString> names =
        setOf({"env", "pem", "key", "p8", "p12", "pfx", "jks", "keystore", "mobileprovision", "der", "keychain-db",
               "keychain", "zip", "gz", "tar", "pdf", "png", "jpg", "jpeg", "gif", "ico", "webp", "dylib", "a", "o",
               "class", "woff", "woff2", "ttf", "mp4", "mov", "db", "sqlite", "sqlite3"});
    return names;
}

bool allowsEntry(const QString& name)
{
    const QString lower = name.toLower();
    if (lower.startsWith(QLatin1Char('.')) || skippedDirectories().contains(lower) || skippedFiles().contains(lower))
        return false;
    const qsizetype dot = lower.lastIndexOf(QLatin1Char('.'));
    return dot < 0 || !skippedExtensions().contains(lower.mid(dot + 1));
}

DirectoryHandle openDirectory(const QString& path, const QStringList& components)
{
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    DirectoryHandle current(::open(QFile::encodeName(path).constData(), flags));
    if (!current.isOpen())
        throw WorkspaceError(QStringLiteral("无法打开项目目录 ") + path + QStringLiteral("。"));
    for (const QString& component : components) {
        DirectoryHandle next(::openat(current.fd(), QFile::encodeName(component).constData(), flags));
        if (!next.isOpen())
            throw WorkspaceError(QStringLiteral("项目子目录不存在、是符号链接或无法访问。"));
        current = std::move(next);
    }
    return current;
}

std::optional<QString> scan(const Options& options, std::vector<OpenedRoot>& roots, int sourceFolderCount,
                            const QString& subdirectory, const QStringList& failedRoots,
                            const std::atomic<bool>& cancelled, const Limits& limits)
{
    Scan state(options, limits, cancelled);
    try {
        for (OpenedRoot& root : roots) {
            if (!state.mayStartFolder())
                break;
            const QString prefix = sourceFolderCount >= 2 ? root.displayPath : subdirectory;
            state.walk(root.handle.fd(), prefix, 0);
        }
    } catch (const Cancelled&) {
        return std::nullopt;
    }
    QString result = state.report();
    if (!failedRoots.isEmpty())
        result += QStringLiteral("\n无法检索以下目录：\n") + failedRoots.join(QLatin1Char('\n'));
    return result;
}

}  // namespace ProjectSearch
