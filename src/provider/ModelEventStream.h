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
// events of each read chunk (one hand-over of a pumped stream) are consumed.
// What a reply keeps is bounded by its readers (maxKeptLength); the stream
// itself by maxStreamBytes in all, far above any real reply, and one event by
// maxEventBytes, so a hostile server is stopped with bounded memory. Once
// events flow, an idle watchdog stops a stream whose peer stays silent for
// idleTimeoutMs (time spent in consume or the pause gate does not count, and
// bytes that arrived while the main thread was busy count as they arrived).
class ModelEventStream {
public:
    using Consume = std::function<std::optional<QJsonObject>(const QString& payload)>;
    using Settle = std::function<void()>;

    static constexpr qint64 maxStreamBytes = 268'435'456;
    static constexpr qsizetype maxEventBytes = 8'388'608;
    // The characters a reply may keep: its text, its reasoning and its tool
    // calls' arguments together.
    static constexpr qsizetype maxKeptLength = 8'388'608;
    // Throws "模型回复过大。" once a reply keeps more than maxKeptLength.
    static void checkKept(qsizetype kept);
    static constexpr qint64 idleTimeoutMs = 35'000;

    // Throws WorkspaceError ("模型回复过大。", invalid UTF-8),
    // ConnectionError::interruptedStream, Cancelled, or what consume,
    // waitForResume and the transfer throw.
    // silent, when given, is told when bytes arrive after silentNoticeMs
    // without an event (keep-alive comments alone), once for each such stretch.
    static QCoro::Task<QJsonObject> read(std::shared_ptr<HttpTransfer> transfer, qint64 idleTimeoutMs,
                                         std::function<QCoro::Task<>()> waitForResume, Consume consume,
                                         CancellationToken token, Settle settle = {},
                                         std::function<void(int minutes)> silent = {});
    static constexpr qint64 silentNoticeMs = 180'000;
};
