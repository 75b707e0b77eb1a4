#pragma once

#include "engines/CLIExchange.h"
#include "provider/OfficialCLIEngine.h"
#include "provider/ReasoningPreferences.h"
#include "provider/TurnCallbacks.h"
#include "trace/StreamingToolDraft.h"
#include "trace/ToolDraftProgress.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

using TextSink = std::function<void(const QString&)>;

// The preview of a streamed tool-call envelope: the first call's arguments,
// scanned byte by byte as they arrive.
struct CLIEnvelopeDraft {
    std::shared_ptr<StreamingToolDraft> draft;
    ToolDraftProgress progress;
    qsizetype offset = 0;  // UTF-8 offset in the text scanned so far
    qsizetype position = 0;  // the same place as a UTF-16 index
    int depth = 0;
    bool quoted = false;
    bool escaped = false;
    bool done = false;

    // Feeds the whole text so far; the header is searched in its first 2048 bytes only.
    void update(const QString& text, const QSet<QString>& allowed, const ProgressSink& onProgress);
};

// What one engine turn has learned so far; touched on the main thread only.
struct CLIReply {
    OfficialCLIEngine engine;
    QSet<QString> allowed;
    QString text;
    QString published;
    QString summary;
    bool hadReasoning = false;
    std::optional<QString> reportedModel;
    bool completed = false;
    bool sawDelta = false;
    qint64 rpcStep = 1;
    QHash<QString, QString> museItemKinds;
    std::optional<QString> threadID;
    std::optional<QString> sessionID;
    QSet<QString> itemDeltas;
    QString currentItem;
    QSet<QString> commentary;
    QString narration;
    CLIEnvelopeDraft draft;
    CLIReply(OfficialCLIEngine engine, const QJsonArray& tools);

    // Hands new text to onText, or holds it back while it may be an envelope.
    void publish(const ProgressSink& onProgress, const TextSink& onText);
    // The reply map; throws ConnectionError for an unfinished, empty or broken reply.
    QJsonObject finish(const ProgressSink& onProgress, const TextSink& onText);

    // One stream-json event line (claude, gemini, qwen).
    void consume(const QString& line, const ProgressSink& onProgress, const TextSink& onText);

    // One line of a JSON-RPC engine (codex, ACP engines, muse).
    CLIExchange rpc(const QString& line, const QString& model, ReasoningEffort effort, const QString& directory, const QByteArray& prompt,
                    const ProgressSink& onProgress, const TextSink& onText);
    CLIExchange museRPC(const QJsonObject& message, const QString& model, ReasoningEffort effort, const QByteArray& prompt,
                        const ProgressSink& onProgress, const TextSink& onText);

    // The first packet of a new engine process (id 1).
    QByteArray initialize() const;
    // The codex thread/start packet (id 2); rpcStep becomes 2.
    QByteArray startThread(const QString& model, const QString& directory);
    // The ACP session/prompt packet (id 3).
    static QByteArray sessionPrompt(const QString& session, const QByteArray& prompt);
    // One packet: "jsonrpc", "method", "params" and, when given, "id"; ends with a line feed.
    static QByteArray packet(const QString& method, std::optional<qint64> id, const QJsonObject& params);

    // The text of a content value of the protocols.
    static QString blocks(const QJsonValue& value);
    // A version-7 UUID in lower-case text.
    static QString uuidV7();
    // The app's version text.
    static QString appVersion();

private:
    CLIExchange codexStep(qint64 id, const QJsonObject& result, const QString& model, ReasoningEffort effort, const QString& directory,
                          const QByteArray& prompt);
    CLIExchange acpStep(qint64 id, const QJsonObject& result, const QString& model, const QString& directory, const QByteArray& prompt);
    void codexNotification(const QString& method, const QJsonObject& params, const ProgressSink& onProgress, const TextSink& onText);
    void acpNotification(const QString& method, const QJsonObject& params, const ProgressSink& onProgress, const TextSink& onText);
    void claudeEvent(const QString& type, const QJsonObject& event, const ProgressSink& onProgress);
    void geminiEvent(const QString& type, const QJsonObject& event, const ProgressSink& onProgress);
};
