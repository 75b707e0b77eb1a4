#pragma once

#include <QByteArray>
#include <QString>

// The calls of the secret service module (libtamsel_secrets.so); the
// module's tamselSecretTable returns them. Each returns 0 or a
// keychainstatus code, with the service's message in detail.
struct SecretModuleTable {
    // found is false when no item matches.
    int (*read)(const QByteArray& service, const QByteArray& account, QByteArray& secret, bool& found,
                QString& detail) = nullptr;
    int (*write)(const QByteArray& service, const QByteArray& account, const QByteArray& secret, QString& detail) = nullptr;
    int (*remove)(const QByteArray& service, const QByteArray& account, QString& detail) = nullptr;
    // As read, but a locked item is not unlocked (no prompt): interactionNotAllowed.
    int (*peek)(const QByteArray& service, const QByteArray& account, QByteArray& secret, bool& found,
                QString& detail) = nullptr;
};
