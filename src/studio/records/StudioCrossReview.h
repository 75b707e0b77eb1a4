#pragma once

#include "base/Timestamp.h"
#include "trace/CodeSelectionAnchor.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// A second model's verdict on a turn's delivery.
struct StudioCrossReview {
    enum class Verdict { approved, suggestions, issuesFound };

    QString reviewerModel;
    QString reviewerDisplayName;
    QString connectionName;
    Verdict verdict = Verdict::suggestions;
    QString summary;  // at most 6000 characters
    std::optional<QString> suggestedFixPrompt;
    std::optional<CodeSelectionAnchor> suggestedAnchor;
    Timestamp createdAt;

    // "approved", "suggestions", "issuesFound".
    static QString rawValue(Verdict verdict);
    static std::optional<Verdict> verdictFrom(const QString& raw);
    // Throws JsonDecodeError for any other string.
    static Verdict requireVerdict(const QJsonObject& object, const QString& key);

    QJsonObject toJson() const;
    static StudioCrossReview fromJson(const QJsonObject& object);

    bool operator==(const StudioCrossReview&) const = default;
};
