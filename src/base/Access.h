#pragma once

#include <QString>
#include <optional>

// The access mode of tool actions, stored by its Chinese label.
enum class Access {
    ask,     // "请求批准": every side effect asks
    scoped,  // "帮我批准": approve within scope
    full,    // "完全访问": never asks
};

QString accessRawValue(Access access);
std::optional<Access> accessFromRawValue(const QString& raw);
