#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <pwd.h>
#include <unistd.h>

namespace testsupport {

// Where a fixture whose folders a card-less run is to be shown may lie: the
// build tree, unless it lies in a folder no toolchain is shown from (/tmp,
// /var/tmp, /run, /dev: a checkout under /tmp); then /var/lib as root, else
// the account's own home (its passwd entry's, not the test's HOME).
inline QString judgedPlace()
{
    const QString current = QDir::currentPath();
    const auto privateFolder = [](const QString& path) {
        for (const char* folder : {"/tmp", "/var/tmp", "/run", "/var/run", "/dev", "/proc"}) {
            const QString name = QString::fromLatin1(folder);
            if (path == name || path.startsWith(name + u'/'))
                return true;
        }
        return false;
    };
    const QString canonical = QDir(current).canonicalPath();
    if (!privateFolder(canonical))
        return canonical;
    if (::geteuid() == 0)
        return QStringLiteral("/var/lib");
    const passwd* account = ::getpwuid(::geteuid());
    return account && account->pw_dir ? QDir(QFile::decodeName(account->pw_dir)).canonicalPath() : canonical;
}

}  // namespace testsupport
