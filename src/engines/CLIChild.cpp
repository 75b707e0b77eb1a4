/*
 * Starts, checks and ends one engine program. The environment is built from nothing, so the
 * program sees only the variables inserted here. start puts a new process in place of the old one
 * and leaves its output paused until the caller installs a handler; stop undoes everything and can
 * be called at any time, also by the destructor.
 */
#include "engines/CLIChild.h"

#include "base/FileError.h"
#include "engines/EngineFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <csignal>
#include <sys/stat.h>

namespace enginelaunch {

ChildEnvironment environment(const EngineLocations& locations, const QString& home, const CLISystemProxy& proxy, const QString& binary)
{
    // The program's own folder comes first, so helpers installed beside it win over others of the
    // same name: /opt/x/tool gives a PATH beginning with /opt/x.
    QStringList path{QFileInfo(binary).path()};
    path << locations.searchPaths();
    path << QStringLiteral("/usr/bin") << QStringLiteral("/bin") << QStringLiteral("/usr/sbin") << QStringLiteral("/sbin");
    ChildEnvironment env;
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    env.insert(QStringLiteral("TMPDIR"), QDir::tempPath());
    env.insert(QStringLiteral("PATH"), path.join(QLatin1Char(':')));
    env.insert(QStringLiteral("NO_COLOR"), QStringLiteral("1"));
    for (auto it = proxy.environment.cbegin(); it != proxy.environment.cend(); ++it)
        env.insert(it.key(), it.value());
    // Decided by binary and not by the launched executable, which can differ from it.
    if (QFileInfo(binary).fileName() == QStringLiteral("muse")) {
        env.insert(QStringLiteral("MUSE_NO_AUTO_UPDATE"), QStringLiteral("1"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), enginefiles::museConfigRoot(home));
    }
    return env;
}

}  // namespace enginelaunch

CLIChild::~CLIChild()
{
    stop();
}

void CLIChild::start(const EngineLocations& locations, const QString& executable, const QStringList& arguments, const QString& home,
                     const QString& directory, const CLISystemProxy& proxy, const QString& binary, bool persistent)
{
    // Made once and reused when the same child is started again. mkdir fails on an existing path,
    // so the folder is never one that somebody else made.
    if (persistent && !m_workingDirectory) {
        const QString folder = QDir::tempPath() + QStringLiteral("/TamselServer-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
            throw FileError(QStringLiteral("创建"), folder, errno);
        m_workingDirectory = folder;
    }
    ChildProcess::Launch launch;
    launch.program = executable;
    launch.arguments = arguments;
    launch.directory = m_workingDirectory ? *m_workingDirectory : directory;
    launch.environment = enginelaunch::environment(locations, home, proxy, binary);
    launch.discardErrors = true;
    launch.inputPipe = true;
    auto process = std::make_unique<ChildProcess>();
    // Output must not be delivered before the caller has set its handler, so reading is paused
    // before the start.
    process->setReadingPaused(true);
    process->start(launch);
    // The old group is killed only after the new program has started; if start throws, m_process
    // is unchanged.
    if (m_process)
        m_process->signalGroup(SIGKILL);
    m_process = std::move(process);
}

bool CLIChild::isRunning() const
{
    if (!m_process)
        return false;
    // Collects an exit that has not been noticed yet, so a dead program is not reported as
    // running.
    m_process->pollExit();
    return m_process->isRunning();
}

void CLIChild::stop()
{
    if (m_process) {
        // Also after the leader ended: whatever it left running goes with the group.
        m_process->signalGroup(SIGKILL);
        m_process->closeInput();
        m_process.reset();
    }
    // These bytes came from the program just ended and must not reach the next one's run.
    remainder.clear();
    if (m_workingDirectory) {
        QDir(*m_workingDirectory).removeRecursively();
        m_workingDirectory.reset();
    }
}
