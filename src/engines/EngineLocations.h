#pragma once

#include "provider/OfficialCLIEngine.h"
#include "shell/CLISystemProxy.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Where engine programs are found and how their children are started. A plain
// value handed to every engine operation; tests replace home, invocation and proxy.
struct EngineLocations {
    struct Command {
        QString program;
        QStringList arguments;
    };
    using Invocation = std::function<Command(const QString& program, const QStringList& arguments)>;
    using ProxyProvider = std::function<QCoro::Task<CLISystemProxy>()>;

    // The user's home folder.
    QString home;
    // The program and arguments actually started for a program and its arguments; empty: unchanged.
    Invocation invocation;
    // Folders searched after the user's own folders.
    QStringList systemPaths;
    // Replaces the system-proxy lookup when set.
    ProxyProvider proxy;
    // The codex program inside a desktop application bundle (none on Linux).
    std::optional<QString> bundledCodex;

    // The user's home, "/usr/local/bin" and "/usr/bin", no bundle.
    static EngineLocations standard();

    Command command(const QString& program, const QStringList& arguments) const;

    // The home folders, the node version manager's bin folders (newest first),
    // then systemPaths; computed afresh every time, nothing checked.
    QStringList searchPaths() const;
    // The first executable regular file among first, then every search folder joined with name.
    std::optional<QString> executable(const QString& name, const QStringList& first = {}) const;
    // The engine's program.
    std::optional<QString> binary(OfficialCLIEngine engine) const;
};
