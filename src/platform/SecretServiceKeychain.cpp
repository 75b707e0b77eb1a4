#include "platform/SecretServiceKeychain.h"

#include "platform/GioLibrary.h"
#include "platform/KeychainStatus.h"
#include "platform/ModuleTable.h"
#include "platform/SecretModuleTable.h"
#include "platform/SessionBus.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// Loaded once by the first caller of any thread; it stays loaded for the
// life of the process. Null when the module cannot be loaded. Gio's shared
// types are made first, as for every other user of gio.
const SecretModuleTable* module()
{
    static const auto* loaded = (gioLibrary(), moduleTable<SecretModuleTable>("libtamsel_secrets.so", "tamselSecretTable"));
    return loaded;
}

const SecretModuleTable& table()
{
    // libsecret would wait for a silent bus without end.
    if (!sessionbus::answers())
        throw KeychainFailure(keychainstatus::notAvailable, QStringLiteral("the session bus does not answer"));
    const SecretModuleTable* loaded = module();
    if (!loaded)
        throw KeychainFailure(keychainstatus::notAvailable, QStringLiteral("secret service module not loaded"));
    return *loaded;
}

// A Secret Service call may wait for an unlock prompt as long as the user
// leaves it open: never on the main thread (keychainthread runs them). With
// TAMSEL_KEYCHAIN_THREAD_CHECK set (the tests set it) a call made there ends
// the process, so a path that skips the keychain's thread cannot go unseen.
void requireKeychainThread()
{
    static const bool enforced = qEnvironmentVariableIsSet("TAMSEL_KEYCHAIN_THREAD_CHECK");
    if (!enforced)
        return;
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        qFatal("Secret Service call on the main thread");
}

void check(int status, const QString& detail)
{
    if (status != 0)
        throw KeychainFailure(status, detail);
}

}  // namespace

std::optional<QByteArray> SecretServiceKeychain::read(const QString& service, const QString& account)
{
    requireKeychainThread();
    QByteArray secret;
    bool found = false;
    QString detail;
    check(table().read(service.toUtf8(), account.toUtf8(), secret, found, detail), detail);
    if (!found)
        return std::nullopt;
    return secret;
}

std::optional<QByteArray> SecretServiceKeychain::peek(const QString& service, const QString& account)
{
    requireKeychainThread();
    QByteArray secret;
    bool found = false;
    QString detail;
    check(table().peek(service.toUtf8(), account.toUtf8(), secret, found, detail), detail);
    if (!found)
        return std::nullopt;
    return secret;
}

void SecretServiceKeychain::write(const QString& service, const QString& account, const QByteArray& secret)
{
    requireKeychainThread();
    QString detail;
    check(table().write(service.toUtf8(), account.toUtf8(), secret, detail), detail);
}

void SecretServiceKeychain::remove(const QString& service, const QString& account)
{
    requireKeychainThread();
    QString detail;
    check(table().remove(service.toUtf8(), account.toUtf8(), detail), detail);
}

SecretServiceKeychain& SecretServiceKeychain::shared()
{
    static SecretServiceKeychain keychain;
    return keychain;
}
