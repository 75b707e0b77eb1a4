#pragma once

#include "trace/ReplyProgress.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <functional>

struct ModelChoice;
struct ReasoningPreferences;

using ProgressSink = std::function<void(const ReplyProgress&)>;

// The callbacks of one model turn; every one may be empty. All run on the main thread.
struct TurnCallbacks {
    // Reasoning, narration and the tool calls being prepared; texts are always whole.
    ProgressSink onProgress;
    // Before each retry: the HTTP status (negative: the network error code) and the retry number.
    std::function<void(int code, int retry)> onGatewayRetry;
    // Bytes keep coming but the service has sent no event for minutes
    // (ModelEventStream::silentNoticeMs); told once for each such stretch.
    std::function<void(int minutes)> onServiceSilent;
    // The pause gate; a paused run stays suspended in the returned task.
    std::function<QCoro::Task<>()> waitForResume;
    // The whole answer text so far; its presence makes the turn streamed.
    std::function<void(const QString&)> onText;
    // Told of every reply of an HTTP or engine turn, with the preferences the caller asked for.
    std::function<void(const ModelChoice&, const ReasoningPreferences& requested, const QJsonObject& reply)> audit;

    void progress(const ReplyProgress& value) const
    {
        if (onProgress)
            onProgress(value);
    }
};
