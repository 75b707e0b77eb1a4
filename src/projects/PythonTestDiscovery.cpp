/*
 * Decides from files alone how a folder's Python tests are to be run. usesPytest looks for pytest
 * configuration; find scans "tests" and then the folder itself for test files by name and records
 * where they lie and which patterns they need. arguments then turns that result into a unittest
 * command line for one pattern, so a result with two patterns needs two calls.
 */
#include "projects/PythonTestDiscovery.h"

#include "base/IcuRegex.h"
#include "files/LocalTextFile.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isRegularFile(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISREG(st.st_mode);
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QStringList lines(const QString& text)
{
    // Empty lines are dropped, so CR LF needs no special case and the positions in the list are
    // not line numbers.
    QStringList out;
    QString current;
    for (QChar c : text) {
        if (isLineBreak(c)) {
            if (!current.isEmpty())
                out.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        out.append(current);
    return out;
}

struct Found {
    bool prefix = false;
    bool suffix = false;
};

std::optional<Found> scan(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat st {};
    // An empty optional means the folder could not be listed, while a Found with both flags false
    // means it holds no test file. lstat and O_NOFOLLOW both refuse a folder that is a link.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // On success the stream owns the descriptor and closedir closes it; only on failure must it be
    // closed by hand.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return std::nullopt;
    }
    Found found;
    while (dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // A dot at position 0 is a hidden name such as ".py", not an extension. "test_a.py" has
        // its last dot at 6 and passes; "test_a.pyc" does not.
        if (dot <= 0 || QStringView(name).mid(dot + 1) != u"py")
            continue;
        struct stat es {};
        if (::fstatat(::dirfd(dir), entry->d_name, &es, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(es.st_mode))
            continue;
        // A name such as "test_x_test.py" fits both patterns but counts as a prefix only, so it
        // does not by itself add a second pattern that would find it again.
        if (name.startsWith(QLatin1String("test")))
            found.prefix = true;
        else if (name.endsWith(QLatin1String("_test.py")))
            found.suffix = true;
        if (found.prefix && found.suffix)
            break;
    }
    ::closedir(dir);
    return found;
}

}  // namespace

bool PythonTestDiscovery::usesPytest(const QString& folder)
{
    if (isRegularFile(folder + QStringLiteral("/pytest.ini")))
        return true;
    QString text;
    try {
        text = LocalFiles::readText(folder + QStringLiteral("/pyproject.toml"));
    } catch (...) {
        // A missing or unreadable pyproject.toml means no pytest, not an error.
        return false;
    }
    // "[tool.pytest.ini_options]" and "pytest-cov" match, but "pytest_asyncio" does not, since an
    // underscore is a word character.
    static const IcuRegex word(QStringLiteral("\\bpytest\\b"), IcuRegex::CaseInsensitive);
    for (const QString& line : lines(text)) {
        const qsizetype hash = line.indexOf(QLatin1Char('#'));
        const QStringView code = hash < 0 ? QStringView(line) : QStringView(line).first(hash);
        if (word.contains(code))
            return true;
    }
    return false;
}

std::optional<PythonTestDiscovery> PythonTestDiscovery::find(const QString& folder)
{
    for (const QString& candidate : {QStringLiteral("tests"), QStringLiteral(".")}) {
        const QString path = candidate == u"." ? folder : folder + QLatin1Char('/') + candidate;
        const std::optional<Found> found = scan(path);
        if (!found)
            continue;
        PythonTestDiscovery discovery;
        if (found->prefix)
            discovery.patterns.append(QStringLiteral("test*.py"));
        if (found->suffix)
            discovery.patterns.append(QStringLiteral("*_test.py"));
        // A "tests" folder without a matching file is passed over, and the project folder gets its
        // turn.
        if (discovery.patterns.isEmpty())
            continue;
        discovery.startDirectory = candidate;
        discovery.isPackage = isRegularFile(path + QStringLiteral("/__init__.py"));
        return discovery;
    }
    return std::nullopt;
}

QStringList PythonTestDiscovery::arguments(const QString& pattern, bool forExecution) const
{
    QStringList args{QStringLiteral("-m"), QStringLiteral("unittest"), QStringLiteral("discover"), QStringLiteral("-s"),
                     startDirectory};
    // With -t the project folder is the top level, so a package's modules import as tests.test_x;
    // otherwise unittest takes the start folder as top level. A plain "tests" folder gets -t only
    // when the arguments are not for execution.
    if (startDirectory == u"tests" && (isPackage || !forExecution))
        args << QStringLiteral("-t") << QStringLiteral(".");
    args << QStringLiteral("-p") << pattern;
    return args;
}
