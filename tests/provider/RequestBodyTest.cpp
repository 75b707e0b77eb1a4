// A request's body is JSON a strict reader takes: a half of a surrogate pair
// standing alone (how a file name's byte that is not UTF-8 is held) goes out
// as the text the views show for it.
#include "ModelTurnHarness.h"

#include "provider/RequestBody.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Adds raw UTF-16 units between two UTF-8 texts. Lone surrogates cannot be written in a UTF-8
// literal, so they are given as numbers.
QString withUnits(const char* before, std::initializer_list<char16_t> units, const char* after = "")
{
    QString text = QString::fromUtf8(before);
    for (const char16_t unit : units)
        text += QChar(unit);
    return text + QString::fromUtf8(after);
}

TEST(RequestBody, LoneHalvesOfPairsGoOutAsTextAStrictReaderTakes)
{
    struct Row {
        const char* name;
        QString text;
        // The text expected after parsing what was sent, not the bytes on the wire.
        QString sent;
    };
    // Low halves from DC80 to DCFF stand for a byte: DCFF minus DC00 is FF, shown as \xff. Other
    // lone halves, such as D800 or DC10, become U+FFFD. Text that merely looks like an escape must
    // come through unchanged.
    const Row rows[] = {
        {"a name's byte", withUnits("a", {0xDCFF}, ".txt"), QStringLiteral("a\\xff.txt")},
        {"two bytes", withUnits("caf", {0xDCC3, 0xDC80}), QStringLiteral("caf\\xc3\\x80")},
        {"a lone high half", withUnits("x", {0xD800}, "y"), QStringLiteral("x\uFFFDy")},
        {"a low half below the bytes", withUnits("", {0xDC10}), QStringLiteral("\uFFFD")},
        {"a whole pair stays", QString::fromUtf8("😀 é"), QString::fromUtf8("😀 é")},
        {"a backslash and u as text", QStringLiteral("\\udcff \\\\udcff"), QStringLiteral("\\udcff \\\\udcff")},
        {"control characters", QStringLiteral("a\u0001b\tc"), QStringLiteral("a\u0001b\tc")},
    };
    for (const Row& row : rows) {
        const QByteArray written = QJsonDocument(QJsonObject{{QStringLiteral("k"), row.text}}).toJson(QJsonDocument::Compact);
        const QByteArray sent = requestbody::withoutLoneSurrogates(written);
        // No escape of a surrogate is left for a strict reader to refuse.
        static const QRegularExpression surrogate(QStringLiteral(R"((?<!\\)(\\\\)*\\u[dD][89a-fA-F])"));
        EXPECT_FALSE(surrogate.match(QString::fromUtf8(sent)).hasMatch()) << row.name << ": " << sent.constData();
        // Parsing the result shows that the replacement left valid JSON, with its own backslashes
        // escaped.
        QJsonParseError error{};
        const QJsonDocument read = QJsonDocument::fromJson(sent, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << row.name;
        EXPECT_EQ(read.object().value(QStringLiteral("k")).toString(), row.sent) << row.name;
    }
}

TEST(RequestBody, AToolResultNamingARawFileReachesTheServerAsItsEscapedName)
{
    FakeModelServer server;
    server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents({chatChunk({{"content", "ok"}}), chatChunk({}, "stop")})));
    ModelTurn turn = simpleTurn(localConnection(server));
    // The raw name goes in as a tool result, so this test covers the whole path to the server and
    // not just the conversion.
    turn.messages.append(QJsonObject{{"role", "tool"}, {"tool_call_id", "c1"}, {"content", withUnits("a", {0xDCFF}, ".txt")}});
    auto run = runTurn(turn);
    ASSERT_TRUE(run->reply) << run->errorMessage().toStdString();
    const QByteArray body = server.requests().first().body;
    EXPECT_FALSE(body.contains("\\udc")) << body.constData();
    // On the wire the backslash is doubled; a JSON reader gets a\xff.txt.
    EXPECT_TRUE(body.contains(R"("content":"a\\xff.txt")")) << body.constData();
}

}  // namespace
