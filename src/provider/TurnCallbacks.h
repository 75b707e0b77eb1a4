#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <memory>

struct ModelChoice;
struct ReasoningPreferences;

// What a streaming reply reports besides its answer text: reasoning or
// narration, always the whole text so far.
struct ModelProgress {
    enum class Kind { narration, reasoning };
    Kind kind;
    QString text;
};

// The scanner of one streamed function call's arguments (the run trace's
// argument preview supplies the real one).
class StreamedToolDraft {
public:
    virtual ~StreamedToolDraft() = default;
    virtual QString name() const = 0;
    virtual void append(const QString& piece) = 0;
};

// Makes tool-call drafts and publishes their progress, throttled per call id
// unless flush is set.
class ToolDraftReporter {
public:
    virtual ~ToolDraftReporter() = default;
    virtual std::shared_ptr<StreamedToolDraft> makeDraft(const QString& name) = 0;
    virtual void publish(const std::shared_ptr<StreamedToolDraft>& draft, const QString& callId, bool flush) = 0;
};

// The callbacks of one model turn; every one may be empty. All run on the main thread.
struct TurnCallbacks {
    std::function<void(const ModelProgress&)> onProgress;
    std::shared_ptr<ToolDraftReporter> toolDrafts;
    // Before each retry: the HTTP status (negative: the network error code) and the retry number.
    std::function<void(int code, int retry)> onGatewayRetry;
    // The pause gate; a paused run stays suspended in the returned task.
    std::function<QCoro::Task<>()> waitForResume;
    // The whole answer text so far; its presence makes the turn streamed.
    std::function<void(const QString&)> onText;
    // Told of every reply of an HTTP or engine turn, with the preferences the caller asked for.
    std::function<void(const ModelChoice&, const ReasoningPreferences& requested, const QJsonObject& reply)> audit;

    void progress(ModelProgress::Kind kind, const QString& text) const
    {
        if (onProgress)
            onProgress(ModelProgress{kind, text});
    }
};
