#include "platform/SessionBus.h"

#include <QDBusConnection>
#include <QThreadPool>

namespace sessionbus {

void connectAhead()
{
    // The global pool: the application object waits for it as it ends.
    QThreadPool::globalInstance()->start([] { QDBusConnection::sessionBus(); });
}

}  // namespace sessionbus
