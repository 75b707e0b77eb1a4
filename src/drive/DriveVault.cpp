/*
 * Stores, loads and deletes the account's single grant, awaiting the keychain's thread for each
 * operation. Keychain failures become messages for the user, with advice drawn from the status. No
 * copy of the grant is kept here.
 */
#include "drive/DriveVault.h"

#include "drive/DriveErrors.h"
#include "platform/Keychain.h"
#include "platform/KeychainAdvice.h"
#include "platform/KeychainStatus.h"
#include "platform/KeychainThread.h"

QCoro::Task<DriveGrant> DriveVault::read() const
{
    std::optional<QByteArray> data;
    try {
        data = co_await keychainthread::read(m_keychain, service, account);
    } catch (const KeychainFailure& failure) {
        throw DriveLibraryError(QStringLiteral("无法从钥匙串读取 Google 登录信息。") + keychainadvice::of(failure.status()));
    }
    // An empty result is not a keychain failure: nothing is stored, so the message asks for a new
    // connection.
    if (!data)
        throw DriveLibraryError(QStringLiteral("钥匙串中没有 Google 登录信息，请重新连接 Google Drive。"));
    // Decoding stands outside the try block, so a damaged item surfaces as a decoding error and
    // not as a keychain one.
    co_return DriveGrant::decode(*data);
}

QCoro::Task<> DriveVault::save(DriveGrant grant) const
{
    const QByteArray data = grant.encoded();
    try {
        co_await keychainthread::write(m_keychain, service, account, data);
    } catch (const KeychainFailure& failure) {
        throw DriveLibraryError(QStringLiteral("无法保存 Google 登录凭据到钥匙串。") + keychainadvice::of(failure.status()));
    }
}

QCoro::Task<> DriveVault::remove() const
{
    try {
        co_await keychainthread::remove(m_keychain, service, account);
    } catch (const KeychainFailure& failure) {
        if (failure.status() != keychainstatus::itemNotFound)
            throw DriveLibraryError(QStringLiteral("无法从钥匙串移除 Google 登录信息。") + keychainadvice::of(failure.status()));
    }
}
