#pragma once

#include "base/CancellationToken.h"
#include "provider/APIConnection.h"
#include "provider/ModelSession.h"
#include "provider/ReasoningPreferences.h"
#include "provider/TurnCallbacks.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class ModelGatewayRecovery;
class OfficialEngineRunner;

// One model turn as the caller asks for it.
struct ModelTurn {
    APIConnection connection;
    QString key;  // empty: no Authorization header
    QString model;
    QJsonArray messages;  // chat-completions form
    QJsonArray tools;     // function tools; empty offers none
    ReasoningPreferences preferences;
};

// The provider client: base URLs, requests, model listing and model turns.
class ModelAPI {
public:
    static constexpr qint64 maxReplyBytes = 8'388'608;
    static constexpr qint64 maxErrorBodyBytes = 16'384;
    static inline const QString anthropicHost = QStringLiteral("api.anthropic.com");

    // Throws ConnectionError::invalidURL.
    static QUrl baseURL(const QString& text);
    // A GET with "Accept: application/json" and the bearer key; throws ConnectionError::invalidURL.
    static QNetworkRequest request(const APIConnection& connection, const QString& key, const QStringList& path);
    // The ids the provider lists under base URL + "models", sorted, without duplicates.
    static QCoro::Task<QStringList> models(APIConnection connection, QString key, CancellationToken token = CancellationToken::none());

    // One model turn over the protocol that suits the connection; returns the
    // reply map ("role", "content", "tool_calls", "reasoning_content",
    // "had_reasoning", "returned_model", "service_tier", "did_fallback_effort",
    // "nativeResponseOutput" on the Responses path). The session defaults to
    // the standard one (the extended one for high and maximum effort).
    static QCoro::Task<QJsonObject> complete(ModelTurn turn, TurnCallbacks callbacks, CancellationToken token,
                                             std::optional<ModelSession> session = std::nullopt);

    // A streamed chat-completions request; nullopt when the provider refused streaming.
    static QCoro::Task<std::optional<QJsonObject>> streamed(ModelSession session, QNetworkRequest request, QByteArray body,
                                                            ModelGatewayRecovery& recovery, ReasoningPreferences preferences,
                                                            TurnCallbacks callbacks, CancellationToken token);
    // A request whose answer is one JSON object (capped at 8 MiB).
    static QCoro::Task<QJsonObject> perform(ModelSession session, QNetworkRequest request, QByteArray method, QByteArray body,
                                            ModelGatewayRecovery* recovery, ReasoningPreferences preferences,
                                            CancellationToken token);

    // The assistant message of a whole chat-completions reply.
    static QJsonObject message(const QJsonObject& reply, const ReasoningPreferences& preferences);
    static bool rejectsStream(const QByteArray& body);
    static bool onlyThinking(const QString& text, const std::optional<QString>& reasoning);

    // The runner of official-engine turns; none until the engine subsystem installs it.
    static void setOfficialEngineRunner(std::shared_ptr<OfficialEngineRunner> runner);
    static std::shared_ptr<OfficialEngineRunner> officialEngineRunner();

    // Recognises an error body that refuses image input (the attachments
    // subsystem installs it): the message to show, or nullopt.
    using VisionRejection = std::function<std::optional<QString>(const QByteArray& body, int status)>;
    static void setVisionRejection(VisionRejection check);
    static std::optional<QString> visionRejection(const QByteArray& body, int status);
};
