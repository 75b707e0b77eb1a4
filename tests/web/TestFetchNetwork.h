#pragma once

#include "base/Errors.h"
#include "web/FetchNetwork.h"

#include <QHash>
#include <QSslCertificate>

// Resolves the names a test gives it, admits the addresses it is told to
// (loopback fakes) besides public ones, and trusts an extra CA.
class TestFetchNetwork : public FetchNetwork {
public:
    QHash<QString, QStringList> names;  // fully qualified name (trailing dot) -> addresses
    QSet<QString> admitted;
    QSet<QString> own;
    QList<QSslCertificate> authorities;
    QStringList asked;

    QCoro::Task<QStringList> resolve(QString host) override
    {
        asked.append(host);
        if (!names.contains(host))
            throw WorkspaceError(QStringLiteral("无法解析网页域名。"));
        co_return names.value(host);
    }
    QCoro::Task<QSet<QString>> ownAddresses() override
    {
        QSet<QString> copy = own;  // a member handed to co_return would be moved from
        co_return copy;
    }
    bool admits(const QString& address) const override { return admitted.contains(address) || FetchNetwork::admits(address); }
    QSslConfiguration tls() const override
    {
        QSslConfiguration configuration = FetchNetwork::tls();
        configuration.addCaCertificates(authorities);
        return configuration;
    }
};
