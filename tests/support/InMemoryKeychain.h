#pragma once

#include "platform/Keychain.h"

#include <QHash>
#include <QMutex>
#include <QPair>

// A keychain for tests. failNextWith() makes the next call throw, to test
// what callers do when the secret store does not answer. Called on the
// keychain's thread; going away waits for the calls under way there.
class InMemoryKeychain : public Keychain {
public:
    ~InMemoryKeychain() override;
    std::optional<QByteArray> read(const QString& service, const QString& account) override;
    void write(const QString& service, const QString& account, const QByteArray& secret) override;
    void remove(const QString& service, const QString& account) override;

    void failNextWith(int status);
    int itemCount() const;

private:
    void maybeFail();
    mutable QMutex m_lock;
    QHash<QPair<QString, QString>, QByteArray> m_items;
    int m_failStatus = 0;
};
