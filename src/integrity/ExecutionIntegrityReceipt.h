#pragma once

#include "provider/APIConnection.h"
#include "provider/ReasoningPreferences.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

struct ModelChoice;

// What a run asked of its provider and what the provider reported back, one
// request per model reply: the first as initial, the later ones in order.
struct ExecutionIntegrityReceipt {
    // The channel that served a request.
    struct EngineKind {
        enum class Case { officialCLI, officialAPI, customGateway };
        Case kind = Case::customGateway;
        QString host;  // customGateway: the endpoint's lower-case host, possibly empty

        static EngineKind officialCLI() { return {Case::officialCLI, {}}; }
        static EngineKind officialAPI() { return {Case::officialAPI, {}}; }
        static EngineKind customGateway(QString host) { return {Case::customGateway, std::move(host)}; }
        // The channel of a connection.
        static EngineKind of(const APIConnection& connection);

        bool operator==(const EngineKind&) const = default;
        QJsonObject toJson() const;
        // Throws JsonDecodeError.
        static EngineKind fromJson(const QJsonObject& object);
    };

    // A larger value is a worse status.
    enum class Status { verified = 0, partial = 1, altered = 2 };

    struct Request {
        EngineKind engineKind;
        QUuid connectionID;
        QString endpoint;
        QString requestedModel;
        std::optional<QString> returnedModel;
        QString requestedEffort;
        bool didFallbackEffort = false;
        bool hadReasoningTrace = false;

        Status status() const;
        bool operator==(const Request&) const = default;
        QJsonObject toJson() const;
        static Request fromJson(const QJsonObject& object);
    };

    Request initial;
    QList<Request> additional;

    // The receipt of one reply of ModelAPI::complete.
    static ExecutionIntegrityReceipt make(const ModelChoice& choice, const ReasoningPreferences& preferences,
                                          const QJsonObject& reply);

    // initial followed by additional.
    QList<Request> requests() const;
    // The last request with the worst status.
    const Request& representative() const;
    // Whether any request fell back from the requested reasoning settings.
    bool didFallbackEffort() const;
    // Joins the requests of a later receipt: its initial, then its additional ones.
    void append(const ExecutionIntegrityReceipt& later);

    bool operator==(const ExecutionIntegrityReceipt&) const = default;
    QJsonObject toJson() const;
    // Throws JsonDecodeError on a missing key or a value of the wrong type.
    static ExecutionIntegrityReceipt fromJson(const QJsonObject& object);
};

namespace integrity {

// The public API hosts of the five vendors reached directly, in order.
const QStringList& officialAPIHosts();
// The lower-case host of a base URL (trimmed first); empty when it has none or does not parse.
QString endpoint(const QString& baseURL);
// The label of a requested reasoning effort ("高", "自动（高）" …).
QString effortLabel(const ReasoningPreferences& preferences);
// The normalised form of a model id: lower case, last path piece, no ":free".
QString normalizedModel(const QString& model);

// The two 0xRRGGBB colours of a status.
struct StatusColors {
    unsigned dark = 0;
    unsigned light = 0;
};
StatusColors colors(ExecutionIntegrityReceipt::Status status);

}  // namespace integrity
