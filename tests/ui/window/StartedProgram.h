#pragma once

#include "store/History.h"
#include "store/HistoryDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <csignal>

// The built program started over a home of its own, and ended by a signal.
namespace startedprogram {

// The program's environment, every XDG folder in home, offscreen.
inline QProcessEnvironment environmentIn(const QTemporaryDir& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// Where the program started over home keeps its history.
inline QString historyPath(const QTemporaryDir& home)
{
    return home.filePath(QStringLiteral("data/Halvex/workspace.json"));
}

// Writes history where the program reads it; what was written, empty when it could not be.
inline QByteArray writeHistory(const QTemporaryDir& home, const History& history)
{
    const QString path = historyPath(home);
    const QByteArray written = historydocument::encode(history);
    QFile file(path);
    if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly) || file.write(written) != written.size())
        return {};
    return written;
}

// Sends the signal and waits up to boundMs for the program to end; one still
// running then is killed. True when it ended by itself within the bound.
inline bool endsOnSignal(QProcess& process, int signal, int boundMs)
{
    if (::kill(pid_t(process.processId()), signal) != 0)
        return false;
    if (process.waitForFinished(boundMs))
        return true;
    process.kill();
    process.waitForFinished();
    return false;
}

}  // namespace startedprogram
