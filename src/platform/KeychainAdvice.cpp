/*
 * Picks one fixed sentence for the user from the status code alone, without the service's own
 * message. authFailed has no case here, so it gets the same closing sentence about a refusal as an
 * unknown code.
 */
#include "platform/KeychainAdvice.h"

#include "platform/KeychainStatus.h"

namespace keychainadvice {

QString of(int status)
{
    switch (status) {
    case keychainstatus::notAvailable:
        return QStringLiteral("系统没有可用的 Secret Service 钥匙串，请安装并启动一个 Secret Service 钥匙串"
                              "（例如 gnome-keyring）后重试。");
    case keychainstatus::interactionNotAllowed:
        return QStringLiteral("钥匙串已锁定，请解锁系统钥匙串（例如 GNOME 的“登录”钥匙串）后重试。");
    case keychainstatus::userCanceled:
        return QStringLiteral("解锁钥匙串的请求已取消，请解锁钥匙串后重试。");
    case keychainstatus::itemNotFound:
        return QStringLiteral("钥匙串中没有这一项。");
    default:
        break;
    }
    return QStringLiteral("钥匙串拒绝了此操作，请确认 Secret Service 钥匙串（例如 gnome-keyring）正在运行并已解锁后重试。");
}

}  // namespace keychainadvice
