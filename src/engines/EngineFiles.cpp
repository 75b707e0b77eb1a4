/*
 * Answers two questions about engine files on disk: whether a path is a regular file above a given
 * size, and which folder holds the muse configuration.
 */
#include "engines/EngineFiles.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>

namespace enginefiles {

bool regular(const QString& path, qint64 largerThan)
{
    struct stat info {};
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.isEmpty() || ::lstat(bytes.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // The bound is exclusive: with largerThan 8, a file of 8 bytes fails and one of 9 passes.
    return qint64(info.st_size) > largerThan;
}

QString museConfigRoot(const QString& home)
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The variable describes the current user's environment, so it is ignored for another home,
    // and also when it isn't absolute.
    if (QDir::cleanPath(home) == QDir::cleanPath(QDir::homePath()) && xdg.startsWith(QLatin1Char('/')))
        return xdg;
    return QDir::cleanPath(home) + QStringLiteral("/.config");
}

}  // namespace enginefiles
