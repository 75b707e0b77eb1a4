#pragma once

#include "provider/ReasoningPreferences.h"
#include "provider/TurnCallbacks.h"
#include "trace/StreamingToolDraft.h"
#include "trace/ToolDraftProgress.h"

#include <QJsonObject>
#include <QString>
#include <map>
#include <memory>
#include <optional>

// Accumulates the chunks of a streamed chat-completions reply into one
// assistant message.
class ChatCompletionStream {
public:
    explicit ChatCompletionStream(ReasoningPreferences preferences) : m_preferences(std::move(preferences)) {}

    // One event payload ("[DONE]" excluded); tool calls being written are
    // reported through onProgress. Throws WorkspaceError, ReasoningPreferenceRejection.
    void consume(const QString& payload, const ProgressSink& onProgress = {});
    // Publishes the last state of every tool-call draft, unthrottled.
    void flushProgress(const ProgressSink& onProgress);
    // The reply map; throws WorkspaceError or ConnectionError.
    QJsonObject message() const;

    static std::optional<QString> extractReasoningFragment(const QJsonObject& delta);
    static void validate(const std::optional<QString>& finishReason);
    // Whether argument text ends before its JSON does (empty text included),
    // rather than being whole text that is no JSON object.
    static bool argumentsCutShort(const QString& arguments);
    // Whitespace-only argument text becomes "{}".
    static QString normalizedArguments(const QString& arguments);

    const QString& text() const { return m_text; }
    const std::optional<QString>& reasoning() const { return m_reasoning; }
    bool receivedReasoningDelta() const { return m_receivedReasoningDelta; }
    // The first choice's delta of the last payload held a non-empty tool_calls array.
    bool deltaHadToolCalls() const { return m_deltaHadToolCalls; }
    const std::optional<QString>& finishReason() const { return m_finishReason; }

    static constexpr int maxToolIndex = 127;

private:
    struct Tool {
        QString id;
        QString name;
        QString arguments;
        std::shared_ptr<StreamingToolDraft> draft;
        std::optional<QJsonObject> extraContent;
    };

    // Appends a piece of the text, the reasoning or a call's arguments; throws
    // once the reply keeps more than it may.
    void keep(QString& into, const QString& piece);

    ReasoningPreferences m_preferences;
    qsizetype m_keptLength = 0;
    std::map<int, std::shared_ptr<Tool>> m_tools;
    QString m_text;
    ToolDraftProgress m_progress;
    std::shared_ptr<StreamingToolDraft> m_recentDraft;
    std::optional<QString> m_reasoning;
    bool m_receivedReasoningDelta = false;
    bool m_deltaHadToolCalls = false;
    std::optional<QString> m_serviceTier;
    std::optional<QString> m_returnedModel;
    bool m_receivedChoice = false;
    std::optional<QString> m_finishReason;
};
