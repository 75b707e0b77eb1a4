#pragma once

#include "trace/ChatImageReference.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// One visual frame of an agent action in Chrome, the in-app browser or another
// desktop application, stored with the step that showed it.
struct OperationVisualSnapshot {
    enum class Source { chrome, browser, desktopApp };

    Source source = Source::browser;
    QString appName;
    std::optional<QString> bundleID;
    QString headline;
    std::optional<QString> stageNote;
    std::optional<QString> targetLabel;
    std::optional<ChatImageReference> image;
    std::optional<double> cursorX;
    std::optional<double> cursorY;
    bool cursorPulse = false;

    static QString sourceRawValue(Source source);

    QJsonObject toJson() const;
    // Throws JsonDecodeError on a missing required key or an unknown source.
    static OperationVisualSnapshot fromJson(const QJsonValue& value);

    bool operator==(const OperationVisualSnapshot&) const = default;
};
