#pragma once

#include "base/CancellationToken.h"
#include "drive/DriveGrant.h"
#include "drive/DriveHosts.h"
#include "drive/DriveLibraryAPI.h"
#include "drive/DriveVault.h"

#include <QCoroTask>
#include <QObject>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class Keychain;
class UserDefaults;

// The one Drive account of the process: browser sign-in, the grant in the
// keychain, valid access tokens (one shared refresh at a time), downloads and
// disconnection. A new `revision` at every sign-in and disconnection makes
// operations that began before it end as cancelled. Main thread only.
class DriveLibraryAccount : public QObject {
    Q_OBJECT
public:
    // The browser sign-in of a catalog plugin ("drive"), wired by the app.
    using Login = std::function<QCoro::Task<DriveGrant>(QString plugin, CancellationToken cancel)>;
    // The publisher's broker renewal of a grant with a `broker`.
    using Renew = std::function<QCoro::Task<DriveGrant>(DriveGrant grant, QString plugin, CancellationToken cancel)>;

    static inline const QString connectedKey = QStringLiteral("halvex.drive.account.connected");

    DriveLibraryAccount(Keychain& keychain, UserDefaults& defaults, DriveHosts hosts = DriveHosts::current(),
                        QObject* parent = nullptr);
    ~DriveLibraryAccount() override;

    // Over the Secret Service and the standard defaults.
    static DriveLibraryAccount& shared();

    bool connected() const { return m_connected; }
    QUuid revision() const { return m_revision; }
    const DriveLibraryAPI& api() const { return m_api; }

    void setLogin(Login login) { m_login = std::move(login); }
    void setRenew(Renew renew) { m_renew = std::move(renew); }

    QCoro::Task<> signInFromBrowser(CancellationToken cancel = CancellationToken::none());
    // Removes the grant on the keychain's thread first; throws DriveLibraryError.
    QCoro::Task<> disconnect();
    QCoro::Task<QString> access();
    QCoro::Task<QByteArray> download(DriveLibraryFile file, CancellationToken cancel = CancellationToken::none());

    // What the app says when no browser sign-in is available.
    static QString signInUnavailable();

signals:
    void changed();

private:
    struct Refresh;
    QCoro::Task<> validateAndSave(DriveGrant grant, QUuid revision, CancellationToken cancel);
    QCoro::Task<DriveGrant> runRefresh(std::shared_ptr<Refresh> refresh, DriveGrant current);
    void cancelRefresh();
    void setState(bool connected);

    UserDefaults& m_defaults;
    DriveHosts m_hosts;
    DriveVault m_vault;
    DriveLibraryAPI m_api;
    bool m_connected = false;
    QUuid m_revision;
    // Disconnects whose removal is queued or under way: no grant is written
    // behind one (the revision moves only once the removal is done).
    int m_disconnecting = 0;
    std::optional<DriveGrant> m_grant;
    std::shared_ptr<Refresh> m_refresh;
    Login m_login;
    Renew m_renew;
};
