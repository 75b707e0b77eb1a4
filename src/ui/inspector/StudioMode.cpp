/*
 * Maps each workbench mode to its stored Chinese label and back; fromRawValue() searches all() by
 * rawValue(), so a mode has to stand in both to be read back.
 */
#include "ui/inspector/StudioMode.h"

namespace studiomode {

QString rawValue(StudioMode mode)
{
    switch (mode) {
    case StudioMode::review:
        return QStringLiteral("变更审阅");
    case StudioMode::files:
        return QStringLiteral("项目文件");
    case StudioMode::verification:
        return QStringLiteral("运行验证");
    }
    return QStringLiteral("变更审阅");
}

// The match is exact; an unknown label gives none.
std::optional<StudioMode> fromRawValue(const QString& raw)
{
    for (StudioMode mode : all())
        if (rawValue(mode) == raw)
            return mode;
    return std::nullopt;
}

const QList<StudioMode>& all()
{
    static const QList<StudioMode> modes{StudioMode::review, StudioMode::files, StudioMode::verification};
    return modes;
}

}  // namespace studiomode
