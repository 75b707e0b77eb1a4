#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

// The app's own folders (settings, servers, keys) in a home of the bench's
// own, made before the toolkit starts and removed when the process ends,
// also when it ends without running destructors.
namespace benchhome {

inline QTemporaryDir& home()
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tamsel-bench-home-XXXXXX"));
    return folder;
}

// HOME and the XDG folders set to the home and folders of it.
inline void enter()
{
    const QString path = home().path();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, (path + u'/' + QString::fromLatin1(name)).toUtf8());
    qputenv("HOME", path.toUtf8());
}

// Ends the process with code without the toolkit's teardown, the home removed first.
[[noreturn]] inline void quickExit(int code)
{
    std::fflush(nullptr);
    home().remove();
    std::_Exit(code);
}

}  // namespace benchhome
