#pragma once

#include "engines/EngineLocations.h"
#include "platform/ChildProcess.h"
#include "shell/CLISystemProxy.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace enginelaunch {

// The whole environment of an engine program: HOME, LANG, TMPDIR, PATH (the
// program's own folder, the search folders, the system folders), NO_COLOR, the
// proxy variables and, for a program named exactly "muse", two more.
ChildEnvironment environment(const EngineLocations& locations, const QString& home, const CLISystemProxy& proxy, const QString& binary);

}  // namespace enginelaunch

// One engine program: standard input and output on pipes, standard error on
// /dev/null, no other descriptor, a new session and process group. A
// persistent child (the pooled app server) runs in a private 0700 folder and
// can serve several runs; output read past the end of a run waits in remainder.
class CLIChild {
public:
    CLIChild() = default;
    ~CLIChild();
    CLIChild(const CLIChild&) = delete;
    CLIChild& operator=(const CLIChild&) = delete;

    // Throws FileError when the folder or the program cannot be made or started.
    void start(const EngineLocations& locations, const QString& executable, const QStringList& arguments, const QString& home,
               const QString& directory, const CLISystemProxy& proxy, const QString& binary, bool persistent);
    // The program has been started and its leader has not ended.
    bool isRunning() const;
    // Kills the whole process group, closes the pipes, reaps, removes the private folder. Safe to repeat.
    void stop();

    ChildProcess* process() const { return m_process.get(); }
    const std::optional<QString>& workingDirectory() const { return m_workingDirectory; }

    // Output bytes read past the line that ended the last run.
    QByteArray remainder;

private:
    std::unique_ptr<ChildProcess> m_process;
    std::optional<QString> m_workingDirectory;
};
