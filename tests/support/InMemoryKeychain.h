#pragma once

#include "platform/Keychain.h"

#include <QHash>
#include <QPair>

// A keychain for tests. failNextWith() makes the next call throw, to test
// what callers do when the secret store does not answer.
class InMemoryKeychain : public Keychain {
public:
    std::optional<QByteArray> read(const QString& service, const QString& account) override;
    void write(const QString& service, const QString& account, const QByteArray& secret) override;
    void remove(const QString& service, const QString& account) override;

    void failNextWith(int status) { m_failStatus = status; }
    int itemCount() const { return int(m_items.size()); }

private:
    void maybeFail();
    QHash<QPair<QString, QString>, QByteArray> m_items;
    int m_failStatus = 0;
};
