#pragma once

#include "provider/ReasoningPreferences.h"
#include "provider/TurnCallbacks.h"
#include "trace/StreamingToolDraft.h"
#include "trace/ToolDraftProgress.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

// The live state of one Responses event stream: each payload goes to
// consume() until it returns the reply; exitFlush() publishes what is left
// when the stream ends.
struct ResponsesStreamRead {
    struct Draft {
        QString callId;
        std::shared_ptr<StreamingToolDraft> draft;
    };

    const ReasoningPreferences& preferences;
    const TurnCallbacks& callbacks;
    std::optional<QString> returnedModel;
    bool reasoningSeen = false;
    QString reasoningText;
    std::optional<qint64> reasoningPublishedAt;
    QString publishedReasoning;
    QHash<QString, Draft> drafts;
    ToolDraftProgress progress;
    QSet<QString> finalAnswerItems;
    QHash<QString, QString> commentary;
    std::optional<qint64> narrationPublishedAt;
    QHash<QString, qsizetype> publishedNarration;
    QString answerText;
    std::optional<qint64> answerPublishedAt;
    QString publishedAnswer;
    bool completed = false;
    qsizetype keptLength = 0;  // the characters of the deltas kept

    ResponsesStreamRead(const ReasoningPreferences& p, const TurnCallbacks& c) : preferences(p), callbacks(c) {}

    // Throws WorkspaceError, ConnectionError, ReasoningPreferenceRejection.
    std::optional<QJsonObject> consume(const QString& payload);
    void exitFlush();

private:
    static qint64 now();
    // Counts a delta kept; throws once the reply keeps more than it may.
    void keep(qsizetype length);
    void publishDraft(const Draft& draft, bool flush);
    static std::shared_ptr<StreamingToolDraft> makeDraft(const QString& name, const QString& arguments);
    void publishNarration(const QString& id);
};
