#pragma once

#include "base/Errors.h"

// A Drive or sign-in failure with a ready message.
class DriveLibraryError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// A Drive or token endpoint answer outside 200 to 299.
class DriveHTTPError : public UserFacingError {
public:
    explicit DriveHTTPError(int status) : UserFacingError(messageFor(status)), m_status(status) {}
    int status() const noexcept { return m_status; }

    static QString messageFor(int status)
    {
        switch (status) {
        case 401: return QStringLiteral("Google 登录已过期，请重新连接账号。");
        case 403: return QStringLiteral("Google 拒绝了请求。请确认客户端项目已启用 Google Drive API，账号有权访问此文件。");
        case 404: return QStringLiteral("Google Drive 找不到该文件，或共享权限已变更。");
        case 429: return QStringLiteral("Google Drive 请求过于频繁，请稍后重试。");
        default: return QStringLiteral("Google 服务返回 HTTP %1。").arg(status);
        }
    }

private:
    int m_status;
};
