// Which streamed Responses message items are the answer and which are
// narration, by their "phase".
#include "ModelTurnHarness.h"
#include "QtPrinters.h"

#include <QJsonDocument>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// One message item of the stream. Its deltas are sent singly and then joined as the finished
// item's text.
struct StreamedItem {
    const char* id;
    QJsonValue phase;  // undefined: no "phase" key
    QStringList deltas;
};

// The streamed items and what the callbacks and the reply must make of them.
struct PhaseRow {
    const char* name;
    QList<StreamedItem> items;
    QString answer;      // the text callback's last text and the reply's content
    QString firstText;   // the first text callback: the answer grows while it streams
    QStringList narrated;  // the last narration of each commentary item, in order
};

// GoogleTest finds this by argument lookup and prints a failing row by name instead of dumping its
// bytes.
void PrintTo(const PhaseRow& row, std::ostream* os)
{
    *os << row.name;
}

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Builds the item as announced, without content, or as finished, with the joined deltas.
QJsonObject messageItem(const StreamedItem& item, bool withContent)
{
    QJsonObject object{{"type", "message"}, {"id", item.id}, {"role", "assistant"}};
    // An undefined phase leaves the key out, while null is sent as null. The two are separate
    // cases on the wire and both must count as the answer.
    if (!item.phase.isUndefined())
        object.insert("phase", item.phase);
    if (withContent)
        object.insert("content", QJsonArray{QJsonObject{{"type", "output_text"}, {"text", item.deltas.join(QString())}}});
    return object;
}

class ResponsesStreamPhase : public ::testing::TestWithParam<PhaseRow> {};

TEST_P(ResponsesStreamPhase, AnswerStreamsAsTextAndOnlyCommentaryAsNarration)
{
    const PhaseRow& row = GetParam();
    QList<QByteArray> events;
    QJsonArray output;
    // Each item is sent in the order added, deltas, done. The phase is already known from the
    // added event, before any text arrives; the deltas carry only the item's id.
    for (const StreamedItem& item : row.items) {
        events.append(json({{"type", "response.output_item.added"}, {"item", messageItem(item, false)}}));
        for (const QString& delta : item.deltas)
            events.append(json({{"type", "response.output_text.delta"}, {"item_id", item.id}, {"delta", delta}}));
        events.append(json({{"type", "response.output_item.done"}, {"item", messageItem(item, true)}}));
        output.append(messageItem(item, true));
    }
    // The closing event repeats all the items, so the reply's content can be checked against what
    // was streamed.
    events.append(json({{"type", "response.completed"}, {"response", QJsonObject{{"status", "completed"}, {"output", output}}}}));

    FakeModelServer server;
    server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents(events, /*done=*/false)));
    auto run = runTurn(simpleTurn(localConnection(server, ConnectionProtocol::responses)));
    ASSERT_TRUE(run->reply) << run->errorMessage().toStdString();
    EXPECT_EQ(run->reply->value("content").toString(), row.answer);
    // Guards first() and last(), which need a list that is not empty.
    ASSERT_FALSE(run->texts.isEmpty());
    // The first callback must hold just the first delta. Text held back until the item was
    // finished would fail here.
    EXPECT_EQ(run->texts.first(), row.firstText);
    EXPECT_EQ(run->texts.last(), row.answer);
    // No narration may be part of the answer, which catches answer text sent to the wrong
    // callback.
    for (const QString& narration : std::as_const(run->narration))
        EXPECT_FALSE(row.answer.contains(narration)) << narration.toStdString() << " was narrated";
    QStringList lastNarrations;
    for (const QString& narration : std::as_const(run->narration)) {
        // Narration arrives as growing text, so "Let me look." replaces "Let me ". One that does
        // not continue the last entry starts a new item.
        if (!lastNarrations.isEmpty() && narration.startsWith(lastNarrations.last()))
            lastNarrations.last() = narration;
        else
            lastNarrations.append(narration);
    }
    EXPECT_EQ(lastNarrations, row.narrated);
}

// A missing or null phase streams as the answer, also after commentary. Each firstText equals the
// answer's first delta, never the commentary's.
const PhaseRow phaseRows[] = {
    {"no_phase", {{"m", QJsonValue(QJsonValue::Undefined), {"你好", "，我在", "这里。"}}}, "你好，我在这里。", "你好", {}},
    {"null_phase", {{"m", QJsonValue(QJsonValue::Null), {"Hello", " there"}}}, "Hello there", "Hello", {}},
    {"commentary_then_final_answer",
     {{"c", "commentary", {"Let me ", "look."}}, {"f", "final_answer", {"Found ", "it."}}},
     "Found it.",
     "Found ",
     {"Let me look."}},
    {"commentary_then_no_phase",
     {{"c", "commentary", {"Checking", " the file."}}, {"m", QJsonValue(QJsonValue::Undefined), {"All ", "good."}}},
     "All good.",
     "All ",
     {"Checking the file."}},
};

// Row names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Rows, ResponsesStreamPhase, ::testing::ValuesIn(phaseRows),
                         [](const ::testing::TestParamInfo<PhaseRow>& info) { return std::string(info.param.name); });

}  // namespace
