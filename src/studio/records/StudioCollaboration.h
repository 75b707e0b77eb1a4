#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// The studio mode of a conversation; stored as its label.
enum class StudioCollaborationMode { single, smartHarmony, alwaysHarmony, dualDraftOnce };

namespace studiomode {

// "单模型", "智能合璧", "强制合璧", "双稿探索".
QString label(StudioCollaborationMode mode);
// The four labels and the older "分工合璧" and "强制分工"; nothing otherwise.
std::optional<StudioCollaborationMode> fromLabel(const QString& label);
QList<StudioCollaborationMode> allCases();

}  // namespace studiomode

// A conversation's collaboration setting; a partner is chosen by hand only
// when both connectionID and model are set.
struct StudioCollaboration {
    StudioCollaborationMode mode = StudioCollaborationMode::single;
    std::optional<QUuid> connectionID;
    std::optional<QString> model;

    bool hasChosenPartner() const { return connectionID.has_value() && model.has_value(); }

    QJsonObject toJson() const;
    // Throws JsonDecodeError "未知协作方式" for a mode no label names.
    static StudioCollaboration fromJson(const QJsonObject& object);

    bool operator==(const StudioCollaboration&) const = default;
};
