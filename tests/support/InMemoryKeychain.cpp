#include "support/InMemoryKeychain.h"

#include "platform/KeychainThread.h"

#include <QMutexLocker>

InMemoryKeychain::~InMemoryKeychain()
{
    keychainthread::finish(std::chrono::seconds(30));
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
        const int status = std::exchange(m_failStatus, 0);
        throw KeychainFailure(status, QStringLiteral("keychain unavailable"));
    }
}

std::optional<QByteArray> InMemoryKeychain::read(const QString& service, const QString& account)
{
    QMutexLocker locked(&m_lock);
    maybeFail();
    auto it = m_items.constFind({service, account});
    if (it == m_items.constEnd())
        return std::nullopt;
    return it.value();
}

void InMemoryKeychain::write(const QString& service, const QString& account, const QByteArray& secret)
{
    QMutexLocker locked(&m_lock);
    maybeFail();
    m_items.insert({service, account}, secret);
}

void InMemoryKeychain::remove(const QString& service, const QString& account)
{
    QMutexLocker locked(&m_lock);
    maybeFail();
    m_items.remove({service, account});
}
