/*
 * Converts the collaboration setting to and from JSON, with the mode stored as its display label,
 * so changing a label also changes the saved format.
 */
#include "studio/records/StudioCollaboration.h"

#include "base/Json.h"

QString studiomode::label(StudioCollaborationMode mode)
{
    switch (mode) {
    case StudioCollaborationMode::single: return QStringLiteral("单模型");
    case StudioCollaborationMode::smartHarmony: return QStringLiteral("智能合璧");
    case StudioCollaborationMode::alwaysHarmony: return QStringLiteral("强制合璧");
    case StudioCollaborationMode::dualDraftOnce: return QStringLiteral("双稿探索");
    }
    // Reached just for a value outside the enumeration; without a default case, compilers can warn
    // about a mode that has no label.
    return {};
}

std::optional<StudioCollaborationMode> studiomode::fromLabel(const QString& label)
{
    // The parameter hides the function of the same name, hence the qualified call.
    for (const StudioCollaborationMode mode : allCases())
        if (studiomode::label(mode) == label)
            return mode;
    // An older label is read but not written again: "分工合璧" loads as smartHarmony and is saved as
    // "智能合璧".
    if (label == QStringLiteral("分工合璧"))
        return StudioCollaborationMode::smartHarmony;
    if (label == QStringLiteral("强制分工"))
        return StudioCollaborationMode::alwaysHarmony;
    return std::nullopt;
}

// fromLabel searches this list, so a mode left out here could be saved but not loaded.
QList<StudioCollaborationMode> studiomode::allCases()
{
    return {StudioCollaborationMode::single, StudioCollaborationMode::smartHarmony, StudioCollaborationMode::alwaysHarmony,
            StudioCollaborationMode::dualDraftOnce};
}

QJsonObject StudioCollaboration::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("mode"), studiomode::label(mode));
    json::putOptId(o, QStringLiteral("connectionID"), connectionID);
    json::putOpt(o, QStringLiteral("model"), model);
    return o;
}

StudioCollaboration StudioCollaboration::fromJson(const QJsonObject& o)
{
    StudioCollaboration c;
    const QString label = json::requireString(o, QStringLiteral("mode"));
    const auto mode = studiomode::fromLabel(label);
    if (!mode)
        throw JsonDecodeError(QStringLiteral("未知协作方式"), QStringLiteral("mode"));
    c.mode = *mode;
    c.connectionID = json::optId(o, QStringLiteral("connectionID"));
    c.model = json::optString(o, QStringLiteral("model"));
    return c;
}
