/*
 * Keeps secrets in a hash behind two separate locks. Each read, write or remove first goes through
 * the gate in pass(), then takes m_lock for the planned failure and the items, so itemCount() and
 * failNextWith() still work while calls are held.
 */
#include "support/InMemoryKeychain.h"

#include "platform/KeychainThread.h"

#include <QMutexLocker>

InMemoryKeychain::~InMemoryKeychain()
{
    // Must come before finish, or a held call would keep waiting there.
    release();
    keychainthread::finish(std::chrono::seconds(30));
}

void InMemoryKeychain::hold()
{
    QMutexLocker locked(&m_gate);
    m_held = true;
}

void InMemoryKeychain::release()
{
    QMutexLocker locked(&m_gate);
    m_held = false;
    m_opened.wakeAll();
}

bool InMemoryKeychain::holding() const
{
    QMutexLocker locked(&m_gate);
    return m_waiting > 0;
}

void InMemoryKeychain::pass()
{
    QMutexLocker locked(&m_gate);
    ++m_waiting;
    // Rechecks after each wake-up, as hold() may have been called again; wait() gives up m_gate
    // meanwhile, so release() and holding() can take it.
    while (m_held)
        m_opened.wait(&m_gate);
    --m_waiting;
}

void InMemoryKeychain::failNextWith(int status)
{
    QMutexLocker locked(&m_lock);
    m_failStatus = status;
}

int InMemoryKeychain::itemCount() const
{
    QMutexLocker locked(&m_lock);
    return int(m_items.size());
}

void InMemoryKeychain::maybeFail()
{
    if (m_failStatus != 0) {
        // Resets the status before throwing, so one call fails and the next succeeds. The caller
        // must hold m_lock.
        const int status = std::exchange(m_failStatus, 0);
        throw KeychainFailure(status, QStringLiteral("keychain unavailable"));
    }
}

std::optional<QByteArray> InMemoryKeychain::read(const QString& service, const QString& account)
{
    pass();
    QMutexLocker locked(&m_lock);
    maybeFail();
    auto it = m_items.constFind({service, account});
    if (it == m_items.constEnd())
        return std::nullopt;
    return it.value();
}

void InMemoryKeychain::write(const QString& service, const QString& account, const QByteArray& secret)
{
    pass();
    QMutexLocker locked(&m_lock);
    maybeFail();
    m_items.insert({service, account}, secret);
}

void InMemoryKeychain::remove(const QString& service, const QString& account)
{
    pass();
    QMutexLocker locked(&m_lock);
    maybeFail();
    m_items.remove({service, account});
}
