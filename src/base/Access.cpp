/*
 * Maps access modes to their stored labels and back, the way back by comparing with the same
 * labels.
 */
#include "base/Access.h"

QString accessRawValue(Access access)
{
    switch (access) {
    case Access::ask: return QStringLiteral("请求批准");
    case Access::scoped: return QStringLiteral("帮我批准");
    case Access::full: return QStringLiteral("完全访问");
    }
    // Reached by a value outside the enum, which then counts as asking.
    return QStringLiteral("请求批准");
}

std::optional<Access> accessFromRawValue(const QString& raw)
{
    for (Access access : {Access::ask, Access::scoped, Access::full}) {
        if (accessRawValue(access) == raw)
            return access;
    }
    return std::nullopt;
}
