#pragma once

#include "base/CancellationToken.h"
#include "provider/ModelSession.h"
#include "provider/ReasoningPreferences.h"
#include "provider/TurnCallbacks.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <memory>

class HttpTransfer;
class ModelGatewayRecovery;

// The Responses protocol: chat-style messages and tools in, the common reply map out.
class NativeReasoningResponses {
public:
    // One turn; request is the prepared POST to base URL + "responses".
    static QCoro::Task<QJsonObject> complete(QNetworkRequest request, ModelSession session, ModelGatewayRecovery* recovery,
                                             QString model, QJsonArray messages, QJsonArray tools, QJsonObject fields,
                                             TurnCallbacks callbacks, CancellationToken token);

    // The request body (throws ConnectionError::invalidResponse for a message or tool it cannot carry).
    static QJsonObject body(const QString& model, const QJsonArray& messages, const QJsonArray& tools, const QJsonObject& fields,
                            bool stream);
    static QJsonArray inputItems(const QJsonObject& message);
    static QJsonObject tool(const QJsonValue& chatTool);
    // The preferences refusals are judged against.
    static ReasoningPreferences requestedPreferences(const QJsonObject& fields);

    // A finished response object as the reply map.
    static QJsonObject message(const QJsonObject& response, const ReasoningPreferences& preferences);
    static bool isReply(const QJsonObject& item);

    // Reads a typed event stream into the reply map.
    static QCoro::Task<QJsonObject> stream(std::shared_ptr<HttpTransfer> transfer, ReasoningPreferences preferences,
                                           TurnCallbacks callbacks, CancellationToken token);
};
