/*
 * Opens a terminal in which the user logs in to an engine's vendor. login() finds the program, has
 * script() build a small shell script, writes that to a new temporary file and starts the terminal
 * on it. The script deletes its own file as its first step, so login() removes the file only when
 * something fails before the terminal has started.
 */
#include "engines/EngineLogin.h"

#include "base/Errors.h"
#include "base/FileError.h"
#include "engines/EngineTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace enginelogin {

namespace {

// The leading space separates the words from the quoted program before them. Gemini and qwen get
// nothing, so the program starts without arguments.
QString command(OfficialCLIEngine engine)
{
    switch (engine) {
    case OfficialCLIEngine::claude: return QStringLiteral(" auth login");
    case OfficialCLIEngine::antigravity: return QStringLiteral(" acp --login");
    case OfficialCLIEngine::gemini:
    case OfficialCLIEngine::qwen: return {};
    case OfficialCLIEngine::codex:
    case OfficialCLIEngine::grok:
    case OfficialCLIEngine::muse:
    case OfficialCLIEngine::kimi: return QStringLiteral(" login");
    }
    return {};
}

void removeQuietly(const QByteArray& path)
{
    ::unlink(path.constData());
}

}  // namespace

QString quoted(const QString& text)
{
    QString inner = text;
    // A single quote cannot be escaped inside single quotes, so the text is closed, an escaped
    // quote added and the text reopened: it's becomes 'it'\''s'.
    inner.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

QByteArray script(OfficialCLIEngine engine, const QString& program, const QStringList& searchPaths)
{
    // The program's own folder comes first, so helpers installed beside it are found before others
    // of the same name.
    const QStringList path = QStringList{QFileInfo(program).path()} + searchPaths;
    // For muse, env drops two variables inherited from the terminal and sets a third for this run
    // only.
    const QString prefix = engine == OfficialCLIEngine::muse
                               ? QStringLiteral("/usr/bin/env -u META_API_KEY -u MUSE_CONTRIBUTOR_MODE MUSE_NO_AUTO_UPDATE=1 ")
                               : QString();
    // $PATH stays outside the single quotes so that the shell expands it. The exec replaces the
    // shell with the engine, so no shell is left waiting behind it.
    const QString text = QStringLiteral("#!/bin/sh\n"
                                        "/bin/rm -f -- \"$0\"\n"
                                        "cd \"$HOME\" || exit 1\n"
                                        "export PATH=") +
                         quoted(path.join(QLatin1Char(':'))) + QStringLiteral(":\"$PATH\"\nexec ") + prefix + quoted(program) +
                         command(engine) + QLatin1Char('\n');
    return text.toUtf8();
}

void login(const EngineLocations& locations, OfficialCLIEngine engine, const QString& terminal)
{
    const auto program = locations.binary(engine);
    if (!program)
        throw WorkspaceError(QStringLiteral("请先安装 ") + enginetable::displayName(engine) + QStringLiteral("。"));
    const QByteArray text = script(engine, *program, locations.searchPaths());
    const QString path = QDir::tempPath() + QStringLiteral("/Tamsel-") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".command");
    const QByteArray name = QFile::encodeName(path);

    // The temporary folder is shared: never follow or reuse what is already there.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw FileError(QStringLiteral("创建"), path, errno);
    qsizetype written = 0;
    // write() may take only part of the text, so the loop continues from the count written so far
    // and repeats a call interrupted by a signal.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + written, size_t(text.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The code is saved before close() and unlink() can overwrite errno. A write of zero
            // bytes sets no errno, so EIO stands in.
            const int code = n < 0 ? errno : EIO;
            ::close(fd);
            removeQuietly(name);
            throw FileError(QStringLiteral("写入"), path, code);
        }
        written += n;
    }
    // The file becomes executable only once its text is complete, and fchmod() is not narrowed by
    // the umask.
    if (::fchmod(fd, 0700) != 0) {
        const int code = errno;
        ::close(fd);
        removeQuietly(name);
        throw FileError(QStringLiteral("设置权限"), path, code);
    }
    // close() can report a late write error, so its result counts. It must also come before the
    // start, since Linux refuses to execute a file still open for writing.
    if (::close(fd) != 0) {
        const int code = errno;
        removeQuietly(name);
        throw FileError(QStringLiteral("写入"), path, code);
    }
    if (!QProcess::startDetached(terminal, {QStringLiteral("-e"), path})) {
        removeQuietly(name);
        throw WorkspaceError(QStringLiteral("无法打开终端 ") + terminal + QStringLiteral("，请安装终端程序后重试。"));
    }
}

}  // namespace enginelogin
