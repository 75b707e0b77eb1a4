#pragma once

#include "platform/Keychain.h"

// Generic-password items over the Secret Service (libsecret, synchronous
// calls, made on the keychain's thread: keychainthread), with the attributes
// "service" and "account". When no secret service
// answers, every call throws KeychainFailure(keychainstatus::notAvailable);
// nothing is ever stored elsewhere. After a failure the next call connects
// again, so a keyring that becomes usable later is used without a restart.
class SecretServiceKeychain : public Keychain {
public:
    std::optional<QByteArray> read(const QString& service, const QString& account) override;
    void write(const QString& service, const QString& account, const QByteArray& secret) override;
    void remove(const QString& service, const QString& account) override;
    std::optional<QByteArray> peek(const QString& service, const QString& account) override;

    // The keychain of the app's API keys and tokens.
    static SecretServiceKeychain& shared();
};
