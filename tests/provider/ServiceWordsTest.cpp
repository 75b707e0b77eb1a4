/*
 * Runs one model turn per table row against a fake server that holds a single canned response,
 * then compares the turn's error message with the exact text expected for the user. Small helpers
 * build the response bodies, so a row states little more than a status, headers and the service's
 * words. A row with an empty message expects success instead, and then the reply's content must be
 * "fine".
 */
#include "ModelTurnHarness.h"
#include "QtPrinters.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray errorBody(const QString& message)
{
    return compact({{"error", QJsonObject{{"message", message}, {"type", "invalid_request_error"}}}});
}

FakeResponse withoutContentType(FakeResponse response)
{
    // The response was taken by value, so just this copy loses the header. Lowering the name first
    // removes it in any spelling.
    response.headers.removeIf([](const auto& header) { return header.first.toLower() == "content-type"; });
    return response;
}

// What the service said of a failure reaches the user, its layout controls
// escaped; a wait it names is shown; a stream that names no type is read.
TEST(ServiceWords, TheServicesOwnReasonIsShown)
{
    struct Row {
        const char* name;
        FakeResponse response;
        std::optional<ConnectionProtocol> protocol;
        QString message;  // empty: the turn answers "fine"
        bool plain = false;  // asked without streaming
    };
    // The reason sits one level deeper here than in errorBody, at response.error.message, inside
    // one server-sent event that the two line feeds end.
    const QByteArray failed = "data: "
        + compact({{"type", "response.failed"},
                   {"response", QJsonObject{{"status", "failed"},
                                            {"error", QJsonObject{{"code", "server_error"}, {"message", "The server is overloaded"}}}}}})
        + "\n\n";
    const QList<Row> rows{
        {"400 with a reason", FakeResponse::text(errorBody("Model gpt-x is not available for this key"), 400, "application/json"), {},
         "接口请求失败（HTTP 400）。服务商说明：Model gpt-x is not available for this key"},
        {"400 with layout controls", FakeResponse::text(errorBody(QString::fromUtf8("bad file report\u202Efdp.txt")), 400, "application/json"), {},
         "接口请求失败（HTTP 400）。服务商说明：bad file report\\u{202E}fdp.txt"},
        {"400 without words", FakeResponse::text("bad", 400), {}, "接口请求失败（HTTP 400）。"},
        {"200 whose body is an error", FakeResponse::json(QJsonDocument::fromJson(errorBody("quota exceeded")).object()), {},
         "模型服务返回了错误。服务商说明：quota exceeded"},
        {"429 with its wait", FakeResponse::text("slow down", 429).header("Retry-After", "30"), {},
         "达到服务商请求频率或额度限制，请稍后重试。请在 30 秒后重试。"},
        {"429 without one", FakeResponse::text("slow down", 429), {}, "达到服务商请求频率或额度限制，请稍后重试。"},
        {"429 with its wait, Responses", FakeResponse::text(errorBody("slow down"), 429, "application/json").header("Retry-After", " 12 "),
         ConnectionProtocol::responses, "达到服务商请求频率或额度限制，请稍后重试。请在 12 秒后重试。"},
        {"429 with its wait, not streamed", FakeResponse::text("slow down", 429).header("Retry-After", "9"), {},
         "达到服务商请求频率或额度限制，请稍后重试。请在 9 秒后重试。", true},
        {"429 without one, Responses", FakeResponse::text(errorBody("slow down"), 429, "application/json"), ConnectionProtocol::responses,
         "达到服务商请求频率或额度限制，请稍后重试。"},
        {"Responses failed", FakeResponse::eventStream({{failed}}), ConnectionProtocol::responses,
         "模型未能完成回复，请重试。服务商说明：The server is overloaded"},
        {"an event stream without a type",
         withoutContentType(FakeResponse::eventStream(FakeResponse::sseEvents({chatChunk({{"content", "fine"}}, "stop")}))), {}, {}},
        {"a JSON answer without a type",
         withoutContentType(FakeResponse::text(compact({{"choices", QJsonArray{QJsonObject{
             {"message", QJsonObject{{"role", "assistant"}, {"content", "fine"}}}, {"finish_reason", "stop"}}}}}))), {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new server for each row keeps one row's queued response from answering another's turn.
        FakeModelServer server;
        server.enqueue(row.response);
        auto run = runTurn(simpleTurn(localConnection(server, row.protocol)), row.plain);
        EXPECT_EQ(run->errorMessage(), row.message);
        if (row.message.isEmpty()) {
            // Ends the test before the dereference below when no reply came, so the rows after it
            // are not run.
            ASSERT_TRUE(run->reply);
            EXPECT_EQ(run->reply->value("content"), "fine");
        }
    }
}

}  // namespace
