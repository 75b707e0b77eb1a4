/*
 * Pins down how a continued answer is joined to a cut-off reply and what the model is sent to
 * obtain it. The join rows pass the same beginning and streamed text to liveText, for the reply
 * while it streams, and to finalText, for the finished one. The message tests build a history,
 * compare the resulting request entry by entry and check how a role's text and the fixed
 * instruction combine. Everything goes in as arguments, so no workspace or server is set up.
 */
#include "turns/continuation/ContinuationText.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

const QString old = QStringLiteral("床前明月光，");

struct JoinRow {
    const char* label;
    QString streamed;
    std::optional<QString> live;  // none: the reply stays as it is
    QString final;
    friend void PrintTo(const JoinRow& row, std::ostream* out) { *out << row.label; }
};

class ContinuationJoinTest : public ::testing::TestWithParam<JoinRow> {};

TEST_P(ContinuationJoinTest, JoinsTheAnswerToTheCutOffText)
{
    const JoinRow& row = GetParam();
    // The streamed text is the whole answer so far, not its newest piece: 床前明月光，疑是 already holds
    // the beginning, so both joins must return it unchanged.
    EXPECT_EQ(continuationtext::liveText(old, row.streamed), row.live);
    EXPECT_EQ(continuationtext::finalText(old, row.streamed), row.final);
}

INSTANTIATE_TEST_SUITE_P(
    Joins, ContinuationJoinTest,
    ::testing::Values(
        JoinRow{"goes_on", QStringLiteral("疑是地上霜。"), QStringLiteral("床前明月光，疑是地上霜。"),
                QStringLiteral("床前明月光，疑是地上霜。")},
        JoinRow{"repeats_then_goes_on", QStringLiteral("床前明月光，疑是"), QStringLiteral("床前明月光，疑是"),
                QStringLiteral("床前明月光，疑是")},
        // Live, a repeated beginning keeps the reply; the final join has no such guard.
        JoinRow{"still_repeating", QStringLiteral("床前"), std::nullopt, QStringLiteral("床前明月光，床前")},
        JoinRow{"thinking_left_out", QStringLiteral("<think>接着写</think>疑是地上霜。"),
                QStringLiteral("床前明月光，疑是地上霜。"), QStringLiteral("床前明月光，疑是地上霜。")},
        JoinRow{"nothing_yet", QString(), old, old}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ContinuationMessages, SendsTheLastTwentyWithoutEmptyCutOffs)
{
    QList<Message> messages;
    for (int i = 0; i < 24; ++i)
        messages.append(Message::make(i % 2 == 0, QString::number(i)));
    messages[21].text = CompactText();
    messages[21].interrupted = true;  // left out
    messages[23].interrupted = true;  // kept: it has text

    const QJsonArray list = continuationtext::modelMessages(
        QStringLiteral("系统"), messages, [](const Message& m) { return QJsonValue(m.text); });

    // Of indexes 0 to 23 the last twenty are 4 to 23. Dropping the empty 21 leaves 19, between the
    // system text and the request. The window is taken before the drop, otherwise message 3 would
    // move in and make it 20.
    ASSERT_EQ(list.size(), 1 + 19 + 1);
    EXPECT_EQ(list.first().toObject(), (QJsonObject{{"role", "system"}, {"content", "系统"}}));
    EXPECT_EQ(list.at(1).toObject(), (QJsonObject{{"role", "user"}, {"content", "4"}}));
    EXPECT_EQ(list.at(2).toObject(), (QJsonObject{{"role", "assistant"}, {"content", "5"}}));
    EXPECT_EQ(list.at(19).toObject(), (QJsonObject{{"role", "assistant"}, {"content", "23"}}));
    EXPECT_EQ(list.last().toObject(), (QJsonObject{{"role", "user"}, {"content", continuationtext::request}}));
}

TEST(ContinuationMessages, RoleInstructionsComeFirst)
{
    EXPECT_EQ(continuationtext::systemText(std::nullopt), continuationtext::instruction);
    EXPECT_EQ(continuationtext::systemText(QStringLiteral("你是诗人。")),
              QStringLiteral("你是诗人。\n\n") + continuationtext::instruction);
    EXPECT_EQ(continuationtext::instruction.toUtf8().size(), 120);
}

}  // namespace
