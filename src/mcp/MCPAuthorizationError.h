#pragma once

#include "base/Errors.h"

// The server refused the credential (HTTP 401/403), or the credential could
// not be obtained; the connection report shows both as an authorization failure.
class MCPAuthorizationError : public UserFacingError {
public:
    static MCPAuthorizationError http(int status)
    {
        if (status == 401)
            return MCPAuthorizationError(QStringLiteral("MCP 服务返回 HTTP 401，请检查令牌或重新登录。"), status);
        return MCPAuthorizationError(
            QStringLiteral("MCP 服务返回 HTTP %1，请检查账号是否有权访问此服务。").arg(status), status);
    }
    static MCPAuthorizationError credential(const QString& message) { return MCPAuthorizationError(message, 0); }

    // The HTTP status; 0 for a credential failure.
    int status() const { return m_status; }

private:
    MCPAuthorizationError(const QString& message, int status) : UserFacingError(message), m_status(status) {}
    int m_status;
};
