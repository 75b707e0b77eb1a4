#pragma once

#include "drive/DriveGrant.h"

#include <QCoroTask>

class Keychain;

// The keychain item of the Drive account's grant: service
// "com.halvex.desktop.google-drive", account "oauth", the grant JSON.
class DriveVault {
public:
    explicit DriveVault(Keychain& keychain) : m_keychain(keychain) {}

    static inline const QString service = QStringLiteral("com.halvex.desktop.google-drive");
    static inline const QString account = QStringLiteral("oauth");

    // Read on the keychain's thread. Throws DriveLibraryError with the keychain
    // status, or JsonDecodeError.
    QCoro::Task<DriveGrant> read() const;
    // Written on the keychain's thread. Throws DriveLibraryError.
    QCoro::Task<> save(DriveGrant grant) const;
    // On the keychain's thread; a missing item is no error.
    QCoro::Task<> remove() const;

private:
    Keychain& m_keychain;
};
