/*
 * Judges a rustup toolchain file by having the user's own rustup interpret it, instead of parsing
 * it here. refusal finds the program through userProgram, lays the text in a scratch folder, runs
 * rustup there and sorts the first line of its answer into nullopt or a reason. Without a rustup
 * nothing is refused; with one, an answer that can't be obtained or recognised becomes
 * uncheckedReason. The file readers and the folder lookup stand apart from that path.
 */
#include "files/ToolchainFiles.h"

#include "base/RawName.h"
#include "files/AskFolder.h"
#include "platform/AppPaths.h"
#include "platform/CapturedRun.h"
#include "platform/ChildProcess.h"
#include "platform/ShellPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace toolchainfiles {

namespace {

constexpr int kTimeoutMs = 5000;

}  // namespace

std::optional<QByteArray> regularText(const QString& path, qsizetype limit)
{
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer. O_NOFOLLOW applies to the
    // last component only, so links among the parent folders are still followed.
    const int fd = ::open(rawname::encoded(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    return regularTextOf(fd, limit);
}

std::optional<QByteArray> regularTextOf(int fd, qsizetype limit)
{
    QFile file;
    struct stat info {};
    // The open comes last, so when an earlier test fails fd still belongs to this function and is
    // closed by hand.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > limit ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    // One byte more than limit is asked for, so a file that grew after fstat is noticed: with a
    // limit of 10, reading 11 bytes gives nullopt, not a cut text.
    const QByteArray text = file.read(limit + 1);
    return text.size() <= limit ? std::optional(text) : std::nullopt;
}

QString existingFolder(const QString& path)
{
    QString place = QDir::cleanPath(path);
    for (;;) {
        struct stat info {};
        // stat follows links, so a link to a folder counts as a folder.
        if (::stat(rawname::encoded(place).constData(), &info) == 0 && S_ISDIR(info.st_mode))
            return place;
        if (place == QLatin1String("/") || place.isEmpty())
            return QStringLiteral("/");
        place = QFileInfo(place).path();
    }
}

QString userProgram(const QString& name)
{
    const ChildEnvironment environment = currentEnvironment();
    // The first match wins: the shell's folders, then PATH, then cargo's bin.
    QStringList search = shellpath::folders();
    search += environment.value(QStringLiteral("PATH")).split(u':', Qt::SkipEmptyParts);
    const QString cargoHome = environment.value(QStringLiteral("CARGO_HOME"));
    search.append((cargoHome.isEmpty() ? apppaths::home() + QStringLiteral("/.cargo") : cargoHome) + QStringLiteral("/bin"));
    for (const QString& folder : std::as_const(search)) {
        const QFileInfo program(folder + u'/' + name);
        // Relative entries are skipped, as their meaning would depend on the current folder.
        if (folder.startsWith(u'/') && program.isFile() && program.isExecutable())
            return program.filePath();
    }
    return {};
}

bool named(QByteArrayView name)
{
    return name == "rust-toolchain" || name == "rust-toolchain.toml";
}

QString uncheckedReason()
{
    return QStringLiteral("rustup 会读取的工具链文件，无法确认它指定的是工具链名称");
}

std::optional<QString> refusal(const QByteArray& name, const std::optional<QByteArray>& whole)
{
    const QString program = userProgram(QStringLiteral("rustup"));
    if (program.isEmpty())
        return std::nullopt;
    if (!whole || whole->size() > kMaxSize)
        return uncheckedReason();
    const QByteArray& text = *whole;
    // Asked alone in a folder of its own, the nearest file being the one rustup takes.
    AskFolder folder;
    QFile file(folder.filePath(QString::fromLatin1(name)));
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return uncheckedReason();
    // Closing flushes the buffered text before rustup reads it.
    file.close();
    try {
        const capturedrun::Result answer = capturedrun::run(program, {QStringLiteral("show"), QStringLiteral("active-toolchain")},
                                                            kTimeoutMs, 16384, {}, folder.path(), true);
        if (answer.timedOut || answer.overCap || answer.crashed)
            return uncheckedReason();
        const QString line = QString::fromUtf8(answer.output).section(u'\n', 0, 0);
        // A name it has not installed is one rustup installs from its own channels, or one the user links; told
        // by rustup's own words ahead of the name.
        if (answer.exitCode != 0) {
            const bool named = line.startsWith(QStringLiteral("error: override toolchain '")) ||
                               line.startsWith(QStringLiteral("error: custom toolchain '"));
            return named && line.endsWith(QStringLiteral(" is not installed")) ? std::nullopt : std::optional(uncheckedReason());
        }
        // "<toolchain> (overridden by '<file>')": a path, or a name; taken from another override, unknown.
        const qsizetype by = line.lastIndexOf(QStringLiteral(" (overridden by '"));
        if (by < 0 || !line.mid(by).contains(file.fileName()))
            return uncheckedReason();
        if (!line.startsWith(u'/'))
            return std::nullopt;
        return QStringLiteral("rustup 会从 ") + line.left(by) + QStringLiteral(" 运行 cargo、rustc 等命令");
    } catch (const std::exception&) {
        return uncheckedReason();
    }
}

}  // namespace toolchainfiles
