#pragma once

#include "trace/TurnMessage.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Carries what still matters from the older part of a long conversation into
// the next request: the user's earlier goal and standing requirements, and what
// the assistant already delivered.
struct ConversationContinuity {
    // The file paths delivered with an assistant message, asked only when needed.
    using OutputFiles = std::function<QStringList(const QUuid& messageID)>;

    static std::optional<QString> note(const TurnMessages& messages, bool includeRequests,
                                       const OutputFiles& outputFiles);

    // Whether a user's text starts a new topic ("算了，换个话题"), or revises the request.
    static bool resetsTopic(const QString& text);
    static bool revises(const QString& text);

    // Whether earlier user messages set a lasting preference for how replies are written.
    static bool hasReplyPreferences(const TurnMessages& messages);

    // Adds line to list, newest last, keeping at most limit distinct lines.
    static void remember(const QString& line, QStringList& list, qsizetype limit);
};
