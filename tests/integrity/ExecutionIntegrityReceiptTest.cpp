/*
 * Checks how a receipt of model requests is judged, built from a reply, labelled and stored as
 * JSON. A receipt has one initial request and a list of additional ones; each request gets its
 * status from the model asked for, the model returned, the kind of engine and the effort fallback,
 * and the receipt is represented by its worst request. Two helpers fill in fixed values, so a
 * table row shows only what it varies. The JSON tests write a receipt and read it back, then
 * damage a good record one point at a time.
 */
#include "integrity/ExecutionIntegrityReceipt.h"

#include "base/Json.h"
#include "provider/ModelChoice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

using Receipt = ExecutionIntegrityReceipt;
using Status = Receipt::Status;
using Kind = Receipt::EngineKind;

// Gives a status as a word, so that a failing row prints something readable instead of a raw
// value.
const char* statusName(Status status)
{
    switch (status) {
    case Status::verified: return "verified";
    case Status::partial: return "partial";
    case Status::altered: return "altered";
    }
    // Reached only by a value outside the enumeration. Without a default case the compiler can
    // warn when a new status is not handled above.
    return "?";
}

// A returned model of nullopt stands for a reply that named no model. The default kind is a
// gateway, the case in which a missing name makes the status partial.
Receipt::Request request(const QString& requested, std::optional<QString> returned, Kind kind = Kind::customGateway("relay"),
                         bool fallback = false)
{
    Receipt::Request r;
    r.engineKind = kind;
    // A fixed id, because one test compares the JSON text literally.
    r.connectionID = QUuid::fromString(QStringLiteral("6A7B8C9D-0E1F-4A2B-8C3D-4E5F60718293"));
    r.endpoint = QStringLiteral("relay");
    r.requestedModel = requested;
    r.returnedModel = std::move(returned);
    r.requestedEffort = QStringLiteral("自动");
    r.didFallbackEffort = fallback;
    return r;
}

APIConnection connection(const QString& baseURL)
{
    APIConnection c;
    c.id = QUuid::fromString(QStringLiteral("6A7B8C9D-0E1F-4A2B-8C3D-4E5F60718293"));
    c.name = QStringLiteral("接口");
    c.baseURL = baseURL;
    c.models = {QStringLiteral("acme-7")};
    return c;
}

TEST(IntegrityStatus, RequestedAgainstReturnedModel)
{
    struct Row {
        const char* name;
        QString requested;
        std::optional<QString> returned;
        // The kind decides only when no model was returned: verified for the official CLI, partial
        // for a gateway or an official API.
        Kind kind;
        // A fallback makes the status altered even if the ids match or no id came back.
        bool fallback;
        Status expected;
    };
    const Kind gateway = Kind::customGateway(QStringLiteral("relay"));
    // The returned id loses a date at its end, dashed or not: acme-7-20250131 becomes acme-7,
    // while 19990131 stays. The requested id keeps its date, so the reverse pair is altered. Case,
    // a path in front and a :free ending are ignored. The alias sonnet accepts ids that go on with
    // a dash after claude-sonnet; claude-haikux and claude-4-opus fail that form for their
    // aliases.
    const Row rows[] = {
        {"same id", "acme-7", "acme-7", gateway, false, Status::verified},
        {"returned with a dashed date", "acme-7", "acme-7-2025-01-31", gateway, false, Status::verified},
        {"returned with a plain date", "acme-7", "acme-7-20250131", gateway, false, Status::verified},
        {"returned with a partly dashed date", "acme-7", "acme-7-2025-0131", gateway, false, Status::verified},
        {"only the returned side loses its date", "acme-7-20250131", "acme-7", gateway, false, Status::altered},
        {"a date of another century stays", "acme-7", "acme-7-19990131", gateway, false, Status::altered},
        {"path, case and :free drop", "Vendor/ACME-7:free", "acme-7", gateway, false, Status::verified},
        {"the relay's own path and :free", "acme-7", "vendor/acme-7:free", gateway, false, Status::verified},
        {"alias sonnet", "sonnet", "claude-sonnet-4-5-20250929", gateway, false, Status::verified},
        {"alias opus named after the version", "opus", "claude-4-opus-20250101", gateway, false, Status::altered},
        {"alias haiku needs the dash", "haiku", "claude-haikux", gateway, false, Status::altered},
        {"auto with another id", "auto", "acme-9", gateway, false, Status::partial},
        {"another model", "acme-7", "acme-9", gateway, false, Status::altered},
        {"fallback outweighs a match", "acme-7", "acme-7", gateway, true, Status::altered},
        {"fallback without a returned model", "acme-7", std::nullopt, Kind::officialCLI(), true, Status::altered},
        {"no returned model on an engine", "acme-7", std::nullopt, Kind::officialCLI(), false, Status::verified},
        {"no returned model on a gateway", "acme-7", std::nullopt, gateway, false, Status::partial},
        {"no returned model on an official API", "acme-7", std::nullopt, Kind::officialAPI(), false, Status::partial},
    };
    for (const Row& row : rows) {
        EXPECT_STREQ(statusName(request(row.requested, row.returned, row.kind, row.fallback).status()), statusName(row.expected))
            << row.name;
    }
}

TEST(IntegrityStatus, EngineKindOfAConnection)
{
    struct Row {
        QString baseURL;
        Kind expected;
    };
    // An official API needs https, the standard port and the exact host; spaces around the address
    // and letter case don't matter, and port 443 may be written out. Plain http, port 8443 or a
    // further subdomain makes it a gateway, named by its lowercase host without the port. A CLI
    // address counts as official only for a known engine name, and text that is no address gives a
    // gateway with an empty name.
    const Row rows[] = {
        {"https://api.openai.com/v1", Kind::officialAPI()},
        {"  https://API.Anthropic.com/v1\n", Kind::officialAPI()},
        {"https://generativelanguage.googleapis.com:443/v1beta/openai", Kind::officialAPI()},
        {"https://api.deepseek.com", Kind::officialAPI()},
        {"https://api.x.ai/v1", Kind::officialAPI()},
        {"http://api.openai.com/v1", Kind::customGateway("api.openai.com")},
        {"https://api.openai.com:8443/v1", Kind::customGateway("api.openai.com")},
        {"https://eu.api.openai.com/v1", Kind::customGateway("eu.api.openai.com")},
        {"https://Relay.Example/v1", Kind::customGateway("relay.example")},
        {"not a url", Kind::customGateway("")},
        {"tamsel-cli://codex", Kind::officialCLI()},
        {" Tamsel-CLI://Claude ", Kind::officialCLI()},
        {"tamsel-cli://unknown", Kind::customGateway("unknown")},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Kind::of(connection(row.baseURL)), row.expected) << row.baseURL.toStdString();
    }
}

// Altered is worse than partial, and partial worse than verified. Among equally bad requests the
// last one wins.
TEST(IntegrityStatus, RepresentativeIsTheLastWorstRequest)
{
    const Receipt::Request verified = request("acme-7", "acme-7");
    Receipt::Request altered = request("acme-7", "acme-9");
    const Receipt::Request partial = request("acme-7", std::nullopt);
    // Differs from altered in its effort alone, which is how the check below can tell which of the
    // two was picked.
    Receipt::Request laterAltered = altered;
    laterAltered.requestedEffort = QStringLiteral("高");

    EXPECT_EQ(Receipt({verified, {}}).representative(), verified);
    EXPECT_EQ(Receipt({verified, {altered, partial, laterAltered}}).representative().requestedEffort, QStringLiteral("高"));
    // The initial request takes part on equal terms: partial stays the representative although a
    // verified request follows.
    EXPECT_EQ(Receipt({partial, {verified}}).representative(), partial);
    EXPECT_EQ(Receipt({verified, {altered, partial}}).representative(), altered);

    // Being altered through another model is not a fallback; the flag has to be set on some
    // request, and the next check finds it on the last of three.
    EXPECT_FALSE(Receipt({verified, {altered}}).didFallbackEffort());
    EXPECT_TRUE(Receipt({verified, {altered, request("acme-7", "acme-7", Kind::officialAPI(), true)}}).didFallbackEffort());
}

TEST(IntegrityReceipt, BuiltFromOneReply)
{
    struct Row {
        const char* name;
        QJsonObject reply;
        std::optional<QString> returned;
        bool fallback;
        bool reasoning;
    };
    // 300 characters, of which the receipt keeps the first 200.
    const QString longId = QString(300, QLatin1Char('m'));
    // A blank id counts as none, and a value of the wrong type as missing: "yes" and 1 do not
    // become true. An id whose model_source is cli_argument is not taken as returned, while the
    // same id with the source reply is.
    const Row rows[] = {
        {"trimmed id and both flags", {{"returned_model", "  acme-7\n"}, {"did_fallback_effort", true}, {"had_reasoning", true}},
         QStringLiteral("acme-7"), true, true},
        {"blank id", {{"returned_model", "   "}}, std::nullopt, false, false},
        {"no id", {}, std::nullopt, false, false},
        {"id of another type, flags of another type", {{"returned_model", 7}, {"did_fallback_effort", "yes"}, {"had_reasoning", 1}},
         std::nullopt, false, false},
        {"an engine's start argument", {{"returned_model", "acme-7"}, {"model_source", "cli_argument"}}, std::nullopt, false, false},
        {"another model source", {{"returned_model", "acme-7"}, {"model_source", "reply"}}, QStringLiteral("acme-7"), false, false},
        {"a long id is cut", {{"returned_model", longId}}, QString(200, QLatin1Char('m')), false, false},
    };
    // Spaces, capitals, a port and a path are there on purpose: the endpoint has to come out as
    // relay.example, while the requested model keeps its capital letter.
    const ModelChoice choice{connection(QStringLiteral(" https://Relay.Example:8080/v1 ")), QStringLiteral("Acme-7")};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Receipt receipt = Receipt::make(choice, ReasoningPreferences{}, row.reply);
        EXPECT_TRUE(receipt.additional.isEmpty());
        EXPECT_EQ(receipt.initial.returnedModel, row.returned);
        EXPECT_EQ(receipt.initial.didFallbackEffort, row.fallback);
        EXPECT_EQ(receipt.initial.hadReasoningTrace, row.reasoning);
        EXPECT_EQ(receipt.initial.requestedModel, QStringLiteral("Acme-7"));
        EXPECT_EQ(receipt.initial.endpoint, QStringLiteral("relay.example"));
        EXPECT_EQ(receipt.initial.engineKind, Kind::customGateway("relay.example"));
        EXPECT_EQ(receipt.initial.connectionID, choice.connection.id);
    }

    // For an engine the endpoint is the name after the scheme. An address that can't be parsed, as
    // in the next case, gives an empty endpoint.
    const Receipt engine = Receipt::make(ModelChoice{connection(QStringLiteral("tamsel-cli://codex")), "gpt"}, {}, {});
    EXPECT_EQ(engine.initial.endpoint, QStringLiteral("codex"));
    EXPECT_EQ(Receipt::make(ModelChoice{connection(QStringLiteral("::")), "m"}, {}, {}).initial.endpoint, QString());
}

TEST(IntegrityReceipt, EffortLabels)
{
    struct Row {
        ReasoningPreferences preferences;
        QString expected;
    };
    // The third value, when true, wraps the label as 自动（…）; false and nullopt leave it bare. The
    // fourth, when true, replaces the effort by 低 whatever was chosen, so high with both set reads
    // 自动（低）.
    const Row rows[] = {
        {{ReasoningEffort::automatic, false, std::nullopt, false}, QStringLiteral("自动")},
        {{ReasoningEffort::high, true, true, false}, QStringLiteral("自动（高）")},
        {{ReasoningEffort::automatic, false, true, false}, QStringLiteral("自动（自动）")},
        {{ReasoningEffort::maximum, false, false, false}, QStringLiteral("最高")},
        {{ReasoningEffort::medium, false, std::nullopt, false}, QStringLiteral("中")},
        {{ReasoningEffort::maximum, false, std::nullopt, true}, QStringLiteral("低")},
        {{ReasoningEffort::high, false, true, true}, QStringLiteral("自动（低）")},
    };
    for (const Row& row : rows)
        EXPECT_EQ(integrity::effortLabel(row.preferences), row.expected) << row.expected.toStdString();
}

// Appending a receipt adds its initial request and then its additional ones to the end of the
// list, so c and d arrive from one receipt and stay in that order.
TEST(IntegrityReceipt, RequestsAccumulateInOrder)
{
    Receipt run = Receipt{request("a", "a"), {}};
    run.append(Receipt{request("b", "b"), {}});
    run.append(Receipt{request("c", "c"), {request("d", "d")}});
    QStringList order;
    for (const Receipt::Request& r : run.requests())
        order.append(r.requestedModel);
    EXPECT_EQ(order, (QStringList{"a", "b", "c", "d"}));
}

TEST(IntegrityReceiptJson, EncodesEachFieldUnderItsKey)
{
    const Receipt receipt{request("acme-7", std::nullopt),
                          {request("acme-7", "acme-7", Kind::officialAPI()), request("m", "m", Kind::officialCLI())}};
    // QJsonObject writes its keys in sorted order, which makes the text stable enough to compare
    // and puts additional ahead of initial.
    const QByteArray bytes = QJsonDocument(receipt.toJson()).toJson(QJsonDocument::Compact);
    // The first request starts at offset 15, right after the opening of the additional array.
    // Searching from 20 skips it and finds the second, so the part compared is the first request
    // with its trailing comma.
    EXPECT_EQ(bytes.left(bytes.indexOf("{\"connectionID\"", 20)),
              QByteArray("{\"additional\":[{\"connectionID\":\"6A7B8C9D-0E1F-4A2B-8C3D-4E5F60718293\",\"didFallbackEffort\":false,"
                         "\"endpoint\":\"relay\",\"engineKind\":{\"officialAPI\":{}},\"hadReasoningTrace\":false,"
                         "\"requestedEffort\":\"自动\",\"requestedModel\":\"acme-7\",\"returnedModel\":\"acme-7\"},"));
    const QJsonObject initial = receipt.toJson().value("initial").toObject();
    // A missing model is written by leaving the key out, not as null, and reading it back has to
    // give nullopt again.
    EXPECT_FALSE(initial.contains("returnedModel"));
    // The kind is an object with one key, its name. A gateway keeps its host in there under _0;
    // the other kinds hold an empty object.
    EXPECT_EQ(initial.value("engineKind").toObject(), (QJsonObject{{"customGateway", QJsonObject{{"_0", "relay"}}}}));
    EXPECT_EQ(receipt.toJson().value("additional").toArray().at(1).toObject().value("engineKind").toObject(),
              (QJsonObject{{"officialCLI", QJsonObject()}}));

    const Receipt decoded = Receipt::fromJson(receipt.toJson());
    EXPECT_EQ(decoded, receipt);
    EXPECT_FALSE(decoded.initial.returnedModel.has_value());
    EXPECT_EQ(decoded.toJson(), receipt.toJson());
}

TEST(IntegrityReceiptJson, RejectsMalformedRecords)
{
    const QJsonObject good = Receipt{request("acme-7", "acme-7"), {}}.toJson();
    // QJsonObject hands out copies, so initial is taken out, edited and put back, and good stays
    // whole for the next row. The edit gets the receipt as well, for rows that damage the outer
    // record.
    auto edited = [&](const std::function<void(QJsonObject& initial, QJsonObject& receipt)>& edit) {
        QJsonObject receipt = good;
        QJsonObject initial = receipt.value("initial").toObject();
        edit(initial, receipt);
        receipt.insert("initial", initial);
        return receipt;
    };
    struct Row {
        const char* name;
        QJsonObject receipt;
        QString reason;  // empty: any decoding error
    };
    // The kind must have exactly one key, so two and none give the same reason. The other rows
    // remove a required field or give one a value that can't be read.
    const Row rows[] = {
        {"two engine keys",
         edited([](QJsonObject& r, QJsonObject&) { r.insert("engineKind", QJsonObject{{"officialCLI", QJsonObject()}, {"officialAPI", QJsonObject()}}); }),
         QStringLiteral("Invalid number of keys found, expected one.")},
        {"no engine key", edited([](QJsonObject& r, QJsonObject&) { r.insert("engineKind", QJsonObject()); }),
         QStringLiteral("Invalid number of keys found, expected one.")},
        {"gateway without _0", edited([](QJsonObject& r, QJsonObject&) { r.insert("engineKind", QJsonObject{{"customGateway", QJsonObject()}}); }), {}},
        {"no endpoint", edited([](QJsonObject& r, QJsonObject&) { r.remove("endpoint"); }), {}},
        {"flag of the wrong type", edited([](QJsonObject& r, QJsonObject&) { r.insert("hadReasoningTrace", "no"); }), {}},
        {"bad connection id", edited([](QJsonObject& r, QJsonObject&) { r.insert("connectionID", "x"); }), {}},
        {"no additional", edited([](QJsonObject&, QJsonObject& o) { o.remove("additional"); }), {}},
        {"additional of the wrong type", edited([](QJsonObject&, QJsonObject& o) { o.insert("additional", QJsonArray{1}); }), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            Receipt::fromJson(row.receipt);
            // Reached only if the damaged record was accepted. An exception of another type is not
            // caught here, and gtest reports it as a failure.
            ADD_FAILURE() << "decoded";
        } catch (const JsonDecodeError& error) {
            if (!row.reason.isEmpty())
                EXPECT_EQ(error.reason(), row.reason);
        }
    }
}

}  // namespace
