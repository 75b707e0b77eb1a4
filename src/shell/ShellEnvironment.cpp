/*
 * Builds the environment for shell commands from an inherited one, putting common tool folders
 * ahead of its PATH and setting variables that suit runs without a user at the terminal.
 */
#include "shell/AgentShell.h"

#include "platform/AppPaths.h"

#include <QStringList>

namespace AgentShell {

ChildEnvironment environment(const ChildEnvironment& inherited, const QString& home)
{
    ChildEnvironment env = inherited;
    // Earlier folders win a lookup, so their tools hide system ones of the same name.
    const QStringList path{
        QStringLiteral("/opt/homebrew/bin"),
        QStringLiteral("/opt/homebrew/sbin"),
        QStringLiteral("/usr/local/bin"),
        home + QStringLiteral("/.bun/bin"),
        home + QStringLiteral("/.pnpm"),
        home + QStringLiteral("/.volta/bin"),
        home + QStringLiteral("/.cargo/bin"),
        home + QStringLiteral("/.local/node/bin"),
        home + QStringLiteral("/.local/bin"),
        inherited.contains(QStringLiteral("PATH")) ? inherited.value(QStringLiteral("PATH"))
                                                   : QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin"),
    };
    env.insert(QStringLiteral("PATH"), path.join(QLatin1Char(':')));
    // Makes git fail instead of waiting for credentials that nobody can type.
    env.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    // Lets commands such as git status skip optional work that needs a lock, so they do not get in
    // the way of another git process.
    env.insert(QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0"));
    if (!env.contains(QStringLiteral("CI")))
        env.insert(QStringLiteral("CI"), QStringLiteral("true"));
    env.insert(QStringLiteral("FORCE_COLOR"), QStringLiteral("0"));
    return env;
}

ChildEnvironment environment()
{
    return environment(currentEnvironment(), apppaths::home());
}

}  // namespace AgentShell
