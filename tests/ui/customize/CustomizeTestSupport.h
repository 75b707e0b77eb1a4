#pragma once

#include <QApplication>
#include <QDir>
#include <QThread>
#include <functional>

namespace customizetest {

// Runs the event loop until done holds or about five seconds passed.
inline void waitUntil(const std::function<bool()>& done, int rounds = 500)
{
    for (int i = 0; i < rounds && !done(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

inline QString fakeServer() { return QDir::cleanPath(QStringLiteral(TAMSEL_TEST_DATA "/../../mcp/data/fake-stdio-server.sh")); }

}  // namespace customizetest
