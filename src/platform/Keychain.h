#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>

// A keychain call that failed; status is the service's error code.
class KeychainFailure : public std::runtime_error {
public:
    KeychainFailure(int status, const QString& detail)
        : std::runtime_error(detail.toStdString()), m_status(status), m_detail(detail) {}
    int status() const { return m_status; }
    const QString& detail() const { return m_detail; }

private:
    int m_status;
    QString m_detail;
};

// Generic-password items by service and account ("com.halvex.desktop.api-key",
// connection UUID). Secrets never fall back to a plain file.
class Keychain {
public:
    virtual ~Keychain() = default;
    // nullopt when there is no such item; throws KeychainFailure when the store can't answer.
    virtual std::optional<QByteArray> read(const QString& service, const QString& account) = 0;
    virtual void write(const QString& service, const QString& account, const QByteArray& secret) = 0;
    // Removing a missing item is not an error.
    virtual void remove(const QString& service, const QString& account) = 0;
    // As read, but never asks the user to unlock the store: a locked item
    // throws KeychainFailure(keychainstatus::interactionNotAllowed).
    virtual std::optional<QByteArray> peek(const QString& service, const QString& account) { return read(service, account); }
};
