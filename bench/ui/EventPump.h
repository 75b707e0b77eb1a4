#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>

// The events of up to ms, with the deletions a running event loop makes
// among them: a bench that drives the window outside the application's loop
// would otherwise never delete what the window lets go (deleteLater), and
// every transcript left would stay alive.
namespace eventpump {

inline void run(int ms = 5)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace eventpump
