#include "ModelTurnHarness.h"
#include "QtPrinters.h"

#include "base/Clock.h"
#include "provider/ModelEventStream.h"
#include "support/FakeModelServerThread.h"

#include <QJsonDocument>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using Piece = FakeResponse::Piece;

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A chat-completions event of the size services send for one token (about 260 bytes).
QByteArray serviceChatEvent(const QString& token, const QJsonValue& finish = QJsonValue::Null)
{
    const QJsonObject choice{{"index", 0}, {"delta", QJsonObject{{"content", token}}}, {"logprobs", QJsonValue::Null},
                             {"finish_reason", finish}};
    return "data: "
        + compact({{"id", "chatcmpl-9a8b7c6d5e4f3a2b1c0d9e8f7a6b5c4d"}, {"object", "chat.completion.chunk"},
                   {"created", 1767100000}, {"model", "served-model"}, {"system_fingerprint", "fp_0123456789ab"},
                   {"choices", QJsonArray{choice}}, {"usage", QJsonValue::Null}})
        + "\n\n";
}

// A Responses text delta of the size services send for one token.
QByteArray serviceResponsesEvent(int sequence, const QString& token)
{
    return "event: response.output_text.delta\ndata: "
        + compact({{"type", "response.output_text.delta"}, {"sequence_number", sequence},
                   {"item_id", "msg_0123456789abcdef0123456789abcdef"}, {"output_index", 1}, {"content_index", 0},
                   {"delta", token}, {"logprobs", QJsonArray{}}, {"obfuscation", "AbCdEfGhIjKl"}})
        + "\n\n";
}

QByteArray responsesEvent(const QJsonObject& event)
{
    return "data: " + compact(event) + "\n\n";
}

QByteArray responsesCompleted(const QString& text)
{
    const QJsonObject message{{"type", "message"}, {"id", "msg_0123456789abcdef0123456789abcdef"}, {"role", "assistant"},
                              {"content", QJsonArray{QJsonObject{{"type", "output_text"}, {"text", text}}}}};
    return responsesEvent({{"type", "response.completed"},
                           {"response", QJsonObject{{"status", "completed"}, {"output", QJsonArray{message}}}}});
}

// The stream in pieces of about a thousand events.
QList<Piece> inPieces(const QList<QByteArray>& events)
{
    QList<Piece> pieces;
    QByteArray piece;
    for (qsizetype i = 0; i < events.size(); ++i) {
        piece += events[i];
        if ((i + 1) % 1000 == 0 || i + 1 == events.size())
            pieces.append({std::exchange(piece, {})});
    }
    return pieces;
}

// A reply far longer than 8 MiB of events (45,000 tokens) completes on both
// paths; the bound counts what the reply keeps, not the events' bytes.
TEST(LongStream, AReplyOfFortyFiveThousandServiceEventsCompletes)
{
    constexpr int tokens = 45'000;
    const QString token = QStringLiteral(" tok");
    QString whole;
    for (int i = 0; i < tokens; ++i)
        whole += token;
    {
        QList<QByteArray> events;
        for (int i = 0; i < tokens; ++i)
            events.append(serviceChatEvent(token));
        events.append(serviceChatEvent(QString(), "stop"));
        qsizetype bytes = 0;
        for (const QByteArray& event : events)
            bytes += event.size();
        ASSERT_GT(bytes, 8 * 1024 * 1024);
        ASSERT_GT(bytes / tokens, 250);
        FakeModelServer server;
        server.enqueue(FakeResponse::eventStream(inPieces(events)));
        auto run = runTurn(simpleTurn(localConnection(server)));
        ASSERT_TRUE(run->reply) << run->errorMessage().toStdString();
        EXPECT_EQ(run->reply->value("content").toString(), whole);
    }
    {
        QList<QByteArray> events{responsesEvent({{"type", "response.output_item.added"},
                                                 {"item", QJsonObject{{"type", "message"},
                                                                      {"id", "msg_0123456789abcdef0123456789abcdef"},
                                                                      {"role", "assistant"}}}})};
        for (int i = 0; i < tokens; ++i)
            events.append(serviceResponsesEvent(i, token));
        events.append(responsesCompleted(whole));
        FakeModelServer server;
        server.enqueue(FakeResponse::eventStream(inPieces(events)));
        auto run = runTurn(simpleTurn(localConnection(server, ConnectionProtocol::responses)));
        ASSERT_TRUE(run->reply) << run->errorMessage().toStdString();
        EXPECT_EQ(run->reply->value("content").toString(), whole);
    }
}

// What a reply keeps is bounded whichever part grows: the text, the
// reasoning or a call's arguments; each event is well within its own bound.
TEST(LongStream, WhatAReplyKeepsIsBounded)
{
    const QString mebi(1024 * 1024, QLatin1Char('x'));
    struct Row {
        const char* name;
        QJsonObject delta;
        bool responses = false;
    };
    const QList<Row> rows{
        {"text", {{"content", mebi}}},
        {"reasoning", {{"reasoning_content", mebi}}},
        {"arguments", {{"tool_calls", QJsonArray{QJsonObject{{"index", 0}, {"id", "call_1"},
                                                             {"function", QJsonObject{{"name", "write_file"}, {"arguments", mebi}}}}}}}},
        {"responses text", {}, true},
    };
    const int events = int(ModelEventStream::maxKeptLength / mebi.size()) + 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QList<QByteArray> stream;
        if (row.responses) {
            stream.append(responsesEvent({{"type", "response.output_item.added"},
                                          {"item", QJsonObject{{"type", "message"}, {"id", "m"}, {"role", "assistant"}}}}));
            for (int i = 0; i < events; ++i)
                stream.append(responsesEvent({{"type", "response.output_text.delta"}, {"item_id", "m"}, {"delta", mebi}}));
        } else {
            for (int i = 0; i < events; ++i)
                stream.append("data: " + chatChunk(row.delta) + "\n\n");
        }
        FakeModelServer server;
        server.enqueue(FakeResponse::eventStream(inPieces(stream), FakeResponse::Ending::Stall));
        auto run = runTurn(simpleTurn(localConnection(server, row.responses ? std::optional(ConnectionProtocol::responses)
                                                                            : std::nullopt)));
        EXPECT_EQ(run->errorMessage(), "模型回复过大。");
    }
}

// The idle clock judges the service: a main thread held past it, while the
// server goes on sending, cuts nothing, and every event sent meanwhile is kept.
TEST(LongStream, AStreamThatKeepsSendingOutlivesABusyMainThread)
{
    ManualClock clock;
    FakeModelServerThread server([](FakeModelServer& fake) {
        QList<Piece> pieces{{"data: " + chatChunk({{"content", "a"}}) + "\n\n"}};
        for (int i = 0; i < 30; ++i)
            pieces.append({"data: " + chatChunk({{"content", "b"}}) + "\n\n", i == 0 ? 200 : 10});
        pieces.append({"data: " + chatChunk({}, "stop") + "\n\n", 10});
        fake.enqueue(FakeResponse::eventStream(pieces));
    });
    auto run = startTurn(simpleTurn(localConnection(server.baseUrl())));
    ASSERT_TRUE(pumpUntil([&] { return !run->texts.isEmpty(); }));
    // The window is busy (a long layout, say) while the rest arrives, and
    // its timers come due before the bytes that wait are handed over.
    QThread::msleep(400);
    clock.advance(ModelEventStream::idleTimeoutMs + 5'000);
    ASSERT_TRUE(pumpUntil([&] { return run->done; }));
    ASSERT_TRUE(run->reply) << run->errorMessage().toStdString();
    EXPECT_EQ(run->reply->value("content").toString(), "a" + QString(30, QLatin1Char('b')));
}

// A service that sends keep-alives alone for minutes is named as silent, once,
// and the stream still ends with its reply when the events come.
TEST(LongStream, KeepAlivesAloneForMinutesAreToldOnce)
{
    ManualClock clock;
    FakeModelServer server;
    int released = 0;
    int sent = 0;
    QList<Piece> pieces;
    for (int k = 1; k <= 6; ++k)
        pieces.append({": keep-alive\n\n", 0, [&released, &sent, k] {
                           if (released < k)
                               return false;
                           sent = k;
                           return true;
                       }});
    pieces.append({"data: " + chatChunk({{"content", "fine"}}, "stop") + "\n\n", 0, [&released] { return released > 6; }});
    server.enqueue(FakeResponse::eventStream(pieces));
    QList<int> told;
    TurnCallbacks extra;
    extra.onServiceSilent = [&told](int minutes) { told.append(minutes); };
    auto run = startTurn(simpleTurn(localConnection(server)), false, extra);
    ASSERT_TRUE(pumpUntil([&] { return server.requests().size() == 1; }));
    // Fifty seconds between keep-alives, six times over.
    for (int k = 1; k <= 6; ++k) {
        clock.advance(50'000);
        released = k;
        ASSERT_TRUE(pumpUntil([&] { return sent == k; }));
        pumpUntil([] { return false; }, 150);
        if (k <= 3)
            EXPECT_TRUE(told.isEmpty()) << "after " << k * 50 << " s";
    }
    ASSERT_EQ(told.size(), 1);
    EXPECT_GE(told.first(), 3);
    released = 7;
    ASSERT_TRUE(pumpUntil([&] { return run->done; }));
    ASSERT_TRUE(run->reply) << run->errorMessage().toStdString();
    EXPECT_EQ(run->reply->value("content"), "fine");
    EXPECT_EQ(told.size(), 1);
}

}  // namespace
