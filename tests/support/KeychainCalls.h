#pragma once

#include "base/Async.h"
#include "platform/KeychainThread.h"

// A test's own look at keychain items, made on the keychain's thread as the
// app makes its calls, and waited for.
namespace keychaincalls {

inline std::optional<QByteArray> read(Keychain& keychain, const QString& service, const QString& account)
{
    return async::runBlocking(keychainthread::read(keychain, service, account));
}

inline void write(Keychain& keychain, const QString& service, const QString& account, const QByteArray& secret)
{
    async::runBlocking(keychainthread::write(keychain, service, account, secret));
}

inline void remove(Keychain& keychain, const QString& service, const QString& account)
{
    async::runBlocking(keychainthread::remove(keychain, service, account));
}

}  // namespace keychaincalls
