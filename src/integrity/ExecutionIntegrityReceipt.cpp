/*
 * Builds receipts from provider replies, judges how well each reply matches what was asked, and
 * converts receipts to and from JSON. make() turns one reply into a receipt with a single request;
 * append() then adds the requests of later receipts, so the order of calls becomes the stored
 * order. No verdict is saved: status() works it out again from the stored fields, and
 * representative() relies on the numeric order of Status to find the worst one. The helpers in the
 * integrity namespace supply the host, effort label and normalised model id that these steps use.
 */
#include "integrity/ExecutionIntegrityReceipt.h"

#include "base/Json.h"
#include "base/Text.h"
#include "provider/ModelChoice.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>

using Receipt = ExecutionIntegrityReceipt;

namespace integrity {

const QStringList& officialAPIHosts()
{
    static const QStringList hosts{
        QStringLiteral("api.openai.com"),
        QStringLiteral("api.anthropic.com"),
        QStringLiteral("generativelanguage.googleapis.com"),
        QStringLiteral("api.deepseek.com"),
        QStringLiteral("api.x.ai"),
    };
    return hosts;
}

QString endpoint(const QString& baseURL)
{
    return baseURLHost(baseURL).value_or(QString());
}

QString effortLabel(const ReasoningPreferences& preferences)
{
    // Suppressed thinking overrides the chosen effort, so the label is that of low even when
    // preferences.effort is higher.
    const ReasoningEffort level = preferences.suppressAutomaticThinking ? ReasoningEffort::low : preferences.effort;
    const QString label = reasoningeffort::label(level);
    // An unset selectedAutomatically counts as false. With suppression and automatic selection
    // both on, the result is the low label inside the brackets.
    if (preferences.selectedAutomatically.value_or(false))
        return QStringLiteral("自动（") + label + QStringLiteral("）");
    return label;
}

QString normalizedModel(const QString& model)
{
    static const QRegularExpression free(QStringLiteral(":free$"));
    // "OpenAI/GPT-4o:free" ends up as "gpt-4o". Lower-casing comes first, so the suffix is matched
    // in any case, and empty pieces are skipped, so a trailing slash does not produce an empty
    // name.
    const QStringList pieces = model.toLower().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString last = pieces.isEmpty() ? QString() : pieces.last();
    return last.replace(free, QString());
}

StatusColors colors(Receipt::Status status)
{
    switch (status) {
    case Receipt::Status::verified: return {0x7CDDB8, 0x14765E};
    case Receipt::Status::partial: return {0xF7C574, 0x945710};
    // Leaves the switch so that the colours below serve both altered and a value outside the enum.
    case Receipt::Status::altered: break;
    }
    return {0xFFA6B6, 0xB0394A};
}

}  // namespace integrity

namespace {

std::optional<QString> returnedModel(const QJsonObject& reply)
{
    // A name marked as cli_argument is dropped, so status() takes its branch for a missing name
    // instead of comparing this one.
    if (reply.value(QStringLiteral("model_source")) == QJsonValue(QStringLiteral("cli_argument")))
        return std::nullopt;
    const QJsonValue value = reply.value(QStringLiteral("returned_model"));
    if (!value.isString())
        return std::nullopt;
    const QString trimmed = text::trimmed(value.toString());
    if (trimmed.isEmpty())
        return std::nullopt;
    return text::graphemePrefix(trimmed, 200);
}

// A missing key or a value that is not a boolean, such as 1 or "true", counts as false.
bool flag(const QJsonObject& reply, const QString& key)
{
    const QJsonValue value = reply.value(key);
    return value.isBool() && value.toBool();
}

}  // namespace

Receipt::EngineKind Receipt::EngineKind::of(const APIConnection& connection)
{
    // Decided before the base URL is looked at, so the URL has no influence on this kind.
    if (connection.isOfficialEngine())
        return officialCLI();
    const QString host = integrity::endpoint(connection.baseURL);
    const QUrl url(text::trimmed(connection.baseURL), QUrl::StrictMode);
    const bool https = url.isValid() && url.scheme().toLower() == QStringLiteral("https");
    const int port = url.port();
    if (https && (port == -1 || port == 443) && integrity::officialAPIHosts().contains(host))
        return officialAPI();
    return customGateway(host);
}

QJsonObject Receipt::EngineKind::toJson() const
{
    switch (kind) {
    case Case::officialCLI: return {{QStringLiteral("officialCLI"), QJsonObject()}};
    case Case::officialAPI: return {{QStringLiteral("officialAPI"), QJsonObject()}};
    case Case::customGateway: break;
    }
    // The kind is the single key and its value an object; only this kind carries data, with the
    // host under "_0". fromJson() expects the same shape.
    return {{QStringLiteral("customGateway"), QJsonObject{{QStringLiteral("_0"), host}}}};
}

Receipt::EngineKind Receipt::EngineKind::fromJson(const QJsonObject& object)
{
    // Checked before begin() is dereferenced, since an empty object has no first key.
    if (object.size() != 1)
        throw JsonDecodeError(QStringLiteral("Invalid number of keys found, expected one."));
    const QString key = object.begin().key();
    if (key == QStringLiteral("officialCLI")) {
        // Called only for its check: the payload must be an object, but its content is not used.
        json::requireObject(object, key);
        return officialCLI();
    }
    if (key == QStringLiteral("officialAPI")) {
        json::requireObject(object, key);
        return officialAPI();
    }
    if (key == QStringLiteral("customGateway")) {
        const QJsonObject payload = json::requireObject(object, key);
        return customGateway(json::within(key, [&] { return json::requireString(payload, QStringLiteral("_0")); }));
    }
    throw JsonDecodeError(QStringLiteral("unknown engine kind \"%1\"").arg(key));
}

// The tests run from strongest evidence to weakest and the first that applies decides, so their
// order matters. Both model ids are compared in normalised form only; the stored fields keep the
// original text.
Receipt::Status Receipt::Request::status() const
{
    // A fallback of the effort outweighs everything else, even a model name that matches exactly.
    if (didFallbackEffort)
        return Status::altered;
    // Without a reported name there is nothing to compare: the official CLI still counts as
    // verified, the other two kinds as partial.
    if (!returnedModel)
        return engineKind.kind == EngineKind::Case::officialCLI ? Status::verified : Status::partial;
    const QString requested = integrity::normalizedModel(requestedModel);
    QString returned = integrity::normalizedModel(*returnedModel);
    if (requested == returned)
        return Status::verified;
    static const QRegularExpression date(QStringLiteral("-(?:20\\d\\d-?\\d\\d-?\\d\\d)$"));
    // Accepts a dated snapshot of the requested model: "gpt-4o-2024-08-06" loses "-2024-08-06" and
    // equals "gpt-4o". The dashes inside the date are optional, so "-20240806" is removed as well.
    // The replacement works on a copy, which leaves returned whole for the alias test below.
    if (QString(returned).replace(date, QString()) == requested)
        return Status::verified;
    static const QStringList aliases{QStringLiteral("sonnet"), QStringLiteral("opus"), QStringLiteral("haiku")};
    // A bare alias matches any returned id of its family: "sonnet" accepts "claude-sonnet-4-5".
    // The closing dash keeps the alias a complete name part.
    if (aliases.contains(requested) && returned.startsWith(QStringLiteral("claude-") + requested + QLatin1Char('-')))
        return Status::verified;
    // With "auto" no particular model was asked for, so a different returned name is partial, not
    // altered. This has to precede the final return.
    if (requested == QStringLiteral("auto"))
        return Status::partial;
    return Status::altered;
}

QJsonObject Receipt::Request::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("engineKind"), engineKind.toJson());
    json::putId(o, QStringLiteral("connectionID"), connectionID);
    o.insert(QStringLiteral("endpoint"), endpoint);
    o.insert(QStringLiteral("requestedModel"), requestedModel);
    json::putOpt(o, QStringLiteral("returnedModel"), returnedModel);
    o.insert(QStringLiteral("requestedEffort"), requestedEffort);
    o.insert(QStringLiteral("didFallbackEffort"), didFallbackEffort);
    o.insert(QStringLiteral("hadReasoningTrace"), hadReasoningTrace);
    return o;
}

Receipt::Request Receipt::Request::fromJson(const QJsonObject& o)
{
    Request r;
    const QJsonObject kind = json::requireObject(o, QStringLiteral("engineKind"));
    r.engineKind = json::within(QStringLiteral("engineKind"), [&] { return EngineKind::fromJson(kind); });
    r.connectionID = json::requireId(o, QStringLiteral("connectionID"));
    r.endpoint = json::requireString(o, QStringLiteral("endpoint"));
    r.requestedModel = json::requireString(o, QStringLiteral("requestedModel"));
    r.returnedModel = json::optString(o, QStringLiteral("returnedModel"));
    r.requestedEffort = json::requireString(o, QStringLiteral("requestedEffort"));
    r.didFallbackEffort = json::requireBool(o, QStringLiteral("didFallbackEffort"));
    r.hadReasoningTrace = json::requireBool(o, QStringLiteral("hadReasoningTrace"));
    return r;
}

Receipt Receipt::make(const ModelChoice& choice, const ReasoningPreferences& preferences, const QJsonObject& reply)
{
    Request request;
    request.requestedEffort = integrity::effortLabel(preferences);
    request.returnedModel = returnedModel(reply);
    request.engineKind = EngineKind::of(choice.connection);
    request.connectionID = choice.connection.id;
    request.endpoint = integrity::endpoint(choice.connection.baseURL);
    request.requestedModel = choice.model;
    request.didFallbackEffort = flag(reply, QStringLiteral("did_fallback_effort"));
    request.hadReasoningTrace = flag(reply, QStringLiteral("had_reasoning"));
    // A new receipt has no additional requests; they arrive only through append().
    return Receipt{request, {}};
}

QList<Receipt::Request> Receipt::requests() const
{
    QList<Request> all{initial};
    all.append(additional);
    return all;
}

const Receipt::Request& Receipt::representative() const
{
    const Request* held = &initial;
    for (const Request& request : additional) {
        // Using >= lets a later request win a tie: for verified, partial, partial the third is
        // held. The returned reference points into this receipt, so it must not outlive it or a
        // change to additional.
        if (int(request.status()) >= int(held->status()))
            held = &request;
    }
    return *held;
}

bool Receipt::didFallbackEffort() const
{
    if (initial.didFallbackEffort)
        return true;
    for (const Request& request : additional) {
        if (request.didFallbackEffort)
            return true;
    }
    return false;
}

void Receipt::append(const Receipt& later)
{
    // The later receipt's initial goes in before its additional ones, which keeps requests() in
    // the order of the replies.
    additional.append(later.initial);
    additional.append(later.additional);
}

QJsonObject Receipt::toJson() const
{
    return {{QStringLiteral("initial"), initial.toJson()},
            {QStringLiteral("additional"), json::encodeArray(additional, [](const Request& r) { return r.toJson(); })}};
}

Receipt Receipt::fromJson(const QJsonObject& o)
{
    Receipt receipt;
    const QJsonObject initial = json::requireObject(o, QStringLiteral("initial"));
    receipt.initial = json::within(QStringLiteral("initial"), [&] { return Request::fromJson(initial); });
    const QJsonArray additional = json::requireArray(o, QStringLiteral("additional"));
    receipt.additional = json::within(QStringLiteral("additional"), [&] {
        return json::decodeArray<Request>(additional, [](const QJsonValue& value) {
            return Request::fromJson(json::requireObjectValue(value));
        });
    });
    return receipt;
}
