// Fills a throwaway home for a smoke run against the fake model server: one
// connection at the fake's address, the current model choice, the weather
// service's address, and the connection's key in the Secret Service.
//
//   tamsel_smoke_home --port PORT [--name NAME] [--no-key]
//
// Run inside the D-Bus session of the smoke run (the key goes to its keyring).

#include "base/Async.h"
#include "platform/AppPaths.h"
#include "platform/SecretServiceKeychain.h"
#include "platform/UserDefaults.h"
#include "provider/Connections.h"
#include "store/StoredModelChoice.h"
#include "web/FastWebLookup.h"

#include <QCoreApplication>
#include <QUuid>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const auto option = [&](const QString& name) -> QString {
        const qsizetype at = arguments.indexOf(name);
        return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
    };
    const QString port = option(QStringLiteral("--port"));
    if (port.isEmpty()) {
        std::fprintf(stderr, "usage: tamsel_smoke_home --port PORT [--name NAME] [--no-key]\n");
        return 2;
    }
    const QString name = option(QStringLiteral("--name"));
    const QString address = QStringLiteral("http://127.0.0.1:") + port;

    FileUserDefaults defaults(apppaths::settingsFile());
    APIConnection connection;
    connection.id = QUuid(QStringLiteral("{5D2A3C1E-7B44-4F0A-9C61-2E8F1B7D9A30}"));
    connection.name = name.isEmpty() ? QStringLiteral("Fake Relay") : name;
    connection.baseURL = address + QStringLiteral("/v1");
    connection.models = {QStringLiteral("fake-model")};
    connection.protocolOverride = ConnectionProtocol::chatCompletions;
    try {
        Connections connections(defaults, SecretServiceKeychain::shared());
        const bool withKey = !arguments.contains(QStringLiteral("--no-key"));
        async::runBlocking(connections.save(
            connection, withKey ? std::optional<QString>(QStringLiteral("sk-fake-smoke-key-0123456789")) : std::nullopt));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cannot store the connection: %s\n", error.what());
        return 1;
    }
    defaults.setValue(StoredModelChoice::connectionKey, connection.id.toString(QUuid::WithoutBraces).toUpper());
    defaults.setValue(StoredModelChoice::modelKey, QStringLiteral("fake-model"));
    defaults.setValue(FastWebLookup::hostKey, address);
    defaults.sync();
    return 0;
}
