#include "platform/SecretServiceKeychain.h"

#include "platform/KeychainStatus.h"
#include "platform/ModuleTable.h"
#include "platform/SecretModuleTable.h"


namespace {

// Loaded once by the first caller of any thread; it stays loaded for the
// life of the process. Null when the module cannot be loaded.
const SecretModuleTable* module()
{
    static const auto* loaded = moduleTable<SecretModuleTable>("libtamsel_secrets.so", "tamselSecretTable");
    return loaded;
}

const SecretModuleTable& table()
{
    const SecretModuleTable* loaded = module();
    if (!loaded)
        throw KeychainFailure(keychainstatus::notAvailable, QStringLiteral("secret service module not loaded"));
    return *loaded;
}

void check(int status, const QString& detail)
{
    if (status != 0)
        throw KeychainFailure(status, detail);
}

}  // namespace

std::optional<QByteArray> SecretServiceKeychain::read(const QString& service, const QString& account)
{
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
    QString detail;
    check(table().write(service.toUtf8(), account.toUtf8(), secret, detail), detail);
}

void SecretServiceKeychain::remove(const QString& service, const QString& account)
{
    QString detail;
    check(table().remove(service.toUtf8(), account.toUtf8(), detail), detail);
}

SecretServiceKeychain& SecretServiceKeychain::shared()
{
    static SecretServiceKeychain keychain;
    return keychain;
}
