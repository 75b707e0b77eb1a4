#pragma once

#include "base/Async.h"
#include "platform/UserDefaults.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "support/InMemoryKeychain.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace settingstest {

// A store and a model choice over a fresh home and the in-memory keychain.
struct Models {
    TempHome home;
    InMemoryKeychain keychain;
    Connections connections{home.defaults(), keychain};
    ModelSelection selection{connections, home.defaults()};

    APIConnection add(const QString& name, const QString& url, const QStringList& models, const QString& key = {},
                      bool quota = false)
    {
        APIConnection connection;
        connection.id = QUuid::createUuid();
        connection.name = name;
        connection.baseURL = url;
        connection.models = models;
        if (quota)
            connection.reportsKeyQuota = true;
        async::runBlocking(connections.save(connection, key.isEmpty() ? std::nullopt : std::optional<QString>(key)));
        return connection;
    }
};

// Runs events until done() holds; gives up after a generous bound so a fault
// fails the test instead of hanging it.
inline bool spinUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 20'000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace settingstest
