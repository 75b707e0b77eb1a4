#include "support/InMemoryKeychain.h"

void InMemoryKeychain::maybeFail()
{
    if (m_failStatus != 0) {
        const int status = std::exchange(m_failStatus, 0);
        throw KeychainFailure(status, QStringLiteral("keychain unavailable"));
    }
}

std::optional<QByteArray> InMemoryKeychain::read(const QString& service, const QString& account)
{
    maybeFail();
    auto it = m_items.constFind({service, account});
    if (it == m_items.constEnd())
        return std::nullopt;
    return it.value();
}

void InMemoryKeychain::write(const QString& service, const QString& account, const QByteArray& secret)
{
    maybeFail();
    m_items.insert({service, account}, secret);
}

void InMemoryKeychain::remove(const QString& service, const QString& account)
{
    maybeFail();
    m_items.remove({service, account});
}
