/*
 * Finds out by a trial run whether the sandbox program works, and remembers the answer per program
 * path while the process lives. The run gets ten seconds and a fixed PATH; exit status 0 means
 * yes, a failed start or a time-out no.
 */
#include "projects/process/ConfinementProbe.h"

#include "base/Errors.h"
#include "platform/CommandSandbox.h"
#include "projects/process/ProjectProcess.h"

#include <QHash>

#include <exception>

namespace confinedcommand {

QCoro::Task<bool> available(CancellationToken cancellation)
{
    static QHash<QString, bool> known;
    const QString program = commandsandbox::executable();
    if (const auto it = known.constFind(program); it != known.cend())
        co_return *it;
    bool works = false;
    try {
        const ProjectResult probe = co_await ProjectProcess::run(program, commandsandbox::probeArguments(), QStringLiteral("/"), 10,
                                                                 false, ChildEnvironment{{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}},
                                                                 cancellation);
        works = probe.status == 0;
    } catch (const Cancelled&) {
        // Leaves before known is written, so a cancelled probe stores no answer and the next call
        // tries again.
        throw;
    } catch (const std::exception&) {
        works = false;
    }
    known.insert(program, works);
    co_return works;
}

}  // namespace confinedcommand
