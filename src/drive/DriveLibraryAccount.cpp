#include "drive/DriveLibraryAccount.h"

#include <QPointer>

#include "base/Async.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/OneShotWait.h"
#include "drive/DriveErrors.h"
#include "drive/DriveOAuth.h"
#include "platform/SecretServiceKeychain.h"
#include "platform/UserDefaults.h"

// One refresh request that every token request during it waits for.
struct DriveLibraryAccount::Refresh {
    CancellationToken cancel;
    bool done = false;
    std::optional<DriveGrant> result;
    std::exception_ptr error;
    QList<OneShotWait<bool>> waiters;

    QCoro::Task<DriveGrant> outcome(std::shared_ptr<Refresh> self)
    {
        if (!self->done) {
            OneShotWait<bool> wait;
            self->waiters.append(wait);
            co_await wait.wait();
        }
        if (self->error)
            std::rethrow_exception(self->error);
        // A copy: an lvalue handed to co_return is moved from.
        DriveGrant copy = *self->result;
        co_return copy;
    }
    void settle()
    {
        done = true;
        for (OneShotWait<bool>& wait : waiters)
            wait.complete(true);
        waiters.clear();
    }
};

DriveLibraryAccount::DriveLibraryAccount(Keychain& keychain, UserDefaults& defaults, DriveHosts hosts, QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_hosts(std::move(hosts)),
      m_vault(keychain),
      m_api{m_hosts.apiBase, m_hosts.userContentDomain, DriveLibraryAPI::transport()},
      m_connected(defaults.boolean(connectedKey).value_or(false)),
      m_revision(QUuid::createUuid())
{
    m_login = [](QString, CancellationToken) -> QCoro::Task<DriveGrant> {
        throw WorkspaceError(signInUnavailable());
        co_return DriveGrant();
    };
    m_renew = [](DriveGrant, QString, CancellationToken) -> QCoro::Task<DriveGrant> {
        throw WorkspaceError(signInUnavailable());
        co_return DriveGrant();
    };
}

DriveLibraryAccount::~DriveLibraryAccount()
{
    cancelRefresh();
}

DriveLibraryAccount& DriveLibraryAccount::shared()
{
    static DriveLibraryAccount* account = new DriveLibraryAccount(SecretServiceKeychain::shared(), UserDefaults::standard());
    return *account;
}

QString DriveLibraryAccount::signInUnavailable()
{
    return QStringLiteral("此版本尚未开通插件的浏览器授权。请联系 Tamsel 发布方启用，无需提供密钥。");
}

void DriveLibraryAccount::setState(bool connected)
{
    m_connected = connected;
    m_revision = QUuid::createUuid();
    emit changed();
}

void DriveLibraryAccount::cancelRefresh()
{
    if (const std::shared_ptr<Refresh> refresh = std::exchange(m_refresh, nullptr))
        refresh->cancel.cancel();
}

QCoro::Task<> DriveLibraryAccount::signInFromBrowser(CancellationToken cancel)
{
    const QUuid snapshot = m_revision;
    const DriveGrant grant = co_await m_login(QStringLiteral("drive"), cancel);
    co_await validateAndSave(grant, snapshot, cancel);
}

QCoro::Task<> DriveLibraryAccount::validateAndSave(DriveGrant grant, QUuid revision, CancellationToken cancel)
{
    co_await m_api.list(grant.access, QString(), false, std::nullopt, std::nullopt, cancel);
    cancel.throwIfCancelled();
    if (m_revision != revision || m_disconnecting > 0)
        throw Cancelled();
    QPointer<DriveLibraryAccount> self(this);
    co_await m_vault.save(grant);
    // A removal made meanwhile is queued after the write on the keychain's thread.
    if (!self || m_revision != revision)
        throw Cancelled();
    m_grant = grant;
    cancelRefresh();
    m_defaults.setValue(connectedKey, true);
    setState(true);
}

QCoro::Task<> DriveLibraryAccount::disconnect()
{
    QPointer<DriveLibraryAccount> self(this);
    const DriveVault vault = m_vault;
    ++m_disconnecting;
    std::exception_ptr failure;
    try {
        co_await vault.remove();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        --m_disconnecting;
    if (failure)
        std::rethrow_exception(failure);
    if (!self)
        co_return;
    m_grant.reset();
    cancelRefresh();
    m_defaults.remove(connectedKey);
    setState(false);
}

QCoro::Task<DriveGrant> DriveLibraryAccount::runRefresh(std::shared_ptr<Refresh> refresh, DriveGrant current)
{
    if (current.broker)
        co_return co_await m_renew(current, QStringLiteral("drive"), refresh->cancel);
    DriveOAuth::Form form{{QStringLiteral("client_id"), current.clientID.value_or(QString())},
                          {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                          {QStringLiteral("refresh_token"), *current.refresh}};
    if (current.secret)
        form.insert(QStringLiteral("client_secret"), *current.secret);
    co_return co_await DriveOAuth::exchange(form, m_api, m_hosts.tokenEndpoint, refresh->cancel);
}

QCoro::Task<QString> DriveLibraryAccount::access()
{
    if (!m_connected)
        throw DriveLibraryError(QStringLiteral("请先连接 Google Drive。"));
    if (!m_grant) {
        const QUuid before = m_revision;
        const DriveGrant stored = co_await m_vault.read();
        if (m_revision != before)
            throw Cancelled();
        if (!m_grant)
            m_grant = stored;
    }
    const DriveGrant current = *m_grant;
    if (Clock::current().now().secsTo(current.expires) > 60)
        co_return current.access;
    if (!current.refresh || (!current.clientID && !current.broker))
        throw DriveLibraryError(QStringLiteral("访问令牌已到期，请重新连接。"));
    const QUuid snapshot = m_revision;
    std::shared_ptr<Refresh> refresh = m_refresh;
    if (!refresh) {
        refresh = std::make_shared<Refresh>();
        m_refresh = refresh;
        QPointer<DriveLibraryAccount> self(this);
        async::launch([](QPointer<DriveLibraryAccount> self, std::shared_ptr<Refresh> refresh, DriveGrant current) -> QCoro::Task<> {
            try {
                if (!self)
                    throw Cancelled();
                refresh->result = co_await self->runRefresh(refresh, current);
            } catch (...) {
                refresh->error = std::current_exception();
            }
            refresh->settle();
        }(self, refresh, current));
    }
    std::exception_ptr failure;
    std::optional<DriveGrant> renewed;
    try {
        renewed = co_await refresh->outcome(refresh);
    } catch (...) {
        failure = std::current_exception();
    }
    if (m_revision == snapshot && m_refresh == refresh)
        m_refresh.reset();
    if (failure)
        std::rethrow_exception(failure);
    if (m_revision != snapshot || m_disconnecting > 0)
        throw Cancelled();
    if (!m_grant || *m_grant != *renewed) {
        QPointer<DriveLibraryAccount> self(this);
        const DriveVault vault = m_vault;
        co_await vault.save(*renewed);
        if (!self || m_revision != snapshot)
            throw Cancelled();
        m_grant = renewed;
    }
    co_return renewed->access;
}

QCoro::Task<QByteArray> DriveLibraryAccount::download(DriveLibraryFile file, CancellationToken cancel)
{
    const QUuid snapshot = m_revision;
    const DriveLibraryAPI api = m_api;
    const QString token = co_await access();
    const QByteArray bytes = co_await api.download(file, token, cancel);
    if (m_revision != snapshot)
        throw Cancelled();
    co_return bytes;
}
