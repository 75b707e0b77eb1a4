#pragma once

#include "platform/Keychain.h"

#include <QHash>
#include <QMutex>
#include <QPair>
#include <QWaitCondition>

// A keychain for tests. failNextWith() makes the next call throw, to test
// what callers do when the secret store does not answer; hold() makes calls
// wait until release(), as a keyring waits for its unlock prompt. Called on
// the keychain's thread; going away releases and waits for the calls there.
class InMemoryKeychain : public Keychain {
public:
    ~InMemoryKeychain() override;
    std::optional<QByteArray> read(const QString& service, const QString& account) override;
    void write(const QString& service, const QString& account, const QByteArray& secret) override;
    void remove(const QString& service, const QString& account) override;

    void failNextWith(int status);
    int itemCount() const;
    void hold();
    void release();
    // Whether a call waits at the hold.
    bool holding() const;

private:
    void maybeFail();
    void pass();
    mutable QMutex m_lock;
    QHash<QPair<QString, QString>, QByteArray> m_items;
    int m_failStatus = 0;
    mutable QMutex m_gate;
    QWaitCondition m_opened;
    bool m_held = false;
    int m_waiting = 0;
};
