#pragma once

#include "base/CancellationToken.h"
#include "provider/HttpTransfer.h"

#include <QCoroTask>
#include <QJsonObject>
#include <functional>
#include <memory>
#include <optional>

// Reads a streamed model reply of server-sent events: each payload goes to
// consume until it returns the reply; settle, when given, runs once the
// events of each read chunk (one hand-over of a pumped stream) are consumed. The body is capped at 8 MiB; once
// events flow, an idle watchdog stops a stream that stays silent for
// idleTimeoutMs (time spent in consume or the pause gate does not count).
class ModelEventStream {
public:
    using Consume = std::function<std::optional<QJsonObject>(const QString& payload)>;
    using Settle = std::function<void()>;

    static constexpr qint64 maxBodyBytes = 8'388'608;
    static constexpr qint64 idleTimeoutMs = 35'000;

    // Throws WorkspaceError ("模型回复过大。", invalid UTF-8),
    // ConnectionError::interruptedStream, Cancelled, or what consume,
    // waitForResume and the transfer throw.
    static QCoro::Task<QJsonObject> read(std::shared_ptr<HttpTransfer> transfer, qint64 idleTimeoutMs,
                                         std::function<QCoro::Task<>()> waitForResume, Consume consume,
                                         CancellationToken token, Settle settle = {});
};
