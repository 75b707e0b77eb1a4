#include "app/ProgramEnd.h"

#include "confined/ConfinedCommand.h"
#include "desktop/EnvironmentGrounding.h"
#include "platform/KeychainThread.h"
#include "platform/ShellPath.h"
#include "platform/TrustedRoots.h"

#include <QDeadlineTimer>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>

namespace programend {

namespace {

std::chrono::milliseconds left(const QDeadlineTimer& deadline)
{
    return std::chrono::milliseconds(deadline.remainingTime());
}

bool settled()
{
    // Nothing waits for the certificate stores, the shells' PATH or the look
    // through the toolchains, whose reads may take long.
    if (trustedroots::reading() || shellpath::reading() || confinedcommand::warming())
        return false;
    const QDeadlineTimer deadline(limit);
    return keychainthread::finish(left(deadline)) && EnvironmentGrounding::shared().finish(left(deadline)) &&
           QThreadPool::globalInstance()->waitForDone(int(deadline.remainingTime()));
}

}  // namespace

void settleOrExit(int code)
{
    if (settled())
        return;
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace programend
