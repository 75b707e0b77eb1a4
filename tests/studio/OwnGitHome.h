#pragma once

#include <QFile>
#include <QTemporaryDir>

namespace studiotest {

// A home of the test's own, with no git configuration: the suite's other tests change the
// shared home's, and a file it names is bound in a confinement of its own.
struct OwnHome {
    QTemporaryDir dir;
    QByteArray home = qgetenv("HOME");
    QByteArray config = qgetenv("XDG_CONFIG_HOME");
    OwnHome()
    {
        qputenv("HOME", QFile::encodeName(dir.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral(".config"))));
    }
    ~OwnHome()
    {
        qputenv("HOME", home);
        if (config.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", config);
    }
};

}  // namespace studiotest
