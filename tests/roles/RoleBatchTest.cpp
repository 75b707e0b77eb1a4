/*
 * Checks how a chat message about creating several roles at once is turned into a command, and how
 * the roster behind that command is built and stored. The small builders make message histories in
 * different states. The table feeds each history, with a new text and a group flag, to
 * BatchCommand::command and compares the optional result, where no value means ordinary chat.
 * Later tests take the pieces alone: merging names by key, reading a roster out of an older
 * question's examples, JSON, and the text normalizing that lets a short answer match despite
 * spaces and end punctuation.
 */
#include "roles/RoleBatch.h"

#include "base/Errors.h"
#include "base/Json.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

Message user(const QString& text)
{
    return Message::make(true, text);
}

// The roster goes into the extras as JSON, so code that reads the history has to decode it again.
// Leaving out awaits keeps the flag without a value, which is how a finished result differs from
// an offer that still waits for an answer.
Message assistant(const QString& text, std::optional<RoleBatch> batch = std::nullopt, std::optional<bool> awaits = std::nullopt)
{
    Message m = Message::make(false, text);
    if (batch)
        m.extras().roleBatch = batch->toJson();
    m.awaitsBatchConfirmation = awaits;
    return m;
}

// join is false here. Rows that ask to pull the roles into the group expect the same names with
// join true, so the flag comes from the new message and not from the stored roster.
const RoleBatch team{{QStringLiteral("前端工程师"), QStringLiteral("后端工程师")}, false};

struct CommandCase {
    const char* name;
    QString text;
    // A function rather than a list, so the messages are made when the case runs and not while the
    // table is set up.
    std::function<QList<Message>()> prior;
    bool inGroup;
    std::optional<BatchCommand> expected;
};

// GoogleTest finds this overload by argument lookup and prints the row's name in place of the raw
// bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

// An open offer: the last message holds a roster and its flag is true. "好的！" then performs the
// team as stored, while a text that is no fixed answer, such as "再加一个运维", becomes a plan.
QList<Message> pending() { return {user(QStringLiteral("创建前端工程师和后端工程师")), assistant(QStringLiteral("拟创建…"), team, true)}; }
// The same roster without the flag. "好的" is plain chat here, yet a request to pull them into the
// group still takes the names from this message.
QList<Message> finished() { return {user(QStringLiteral("好的")), assistant(QStringLiteral("已创建：…"), team)}; }
// The flag is still true after the failure, so "继续" performs the stored roster again without the
// names being typed a second time.
QList<Message> failedPreparation() { return {assistant(QStringLiteral("未能准备…"), team, true)}; }
// This question has no stored roster. The names must be read from the examples in its brackets,
// and awaitsRoleDescription marks it as a question of that kind. The user text comes before the
// question, as the message that led to it.
QList<Message> legacyAsk(const QString& answer)
{
    Message ask = assistant(QStringLiteral("请描述角色（例如 前端工程师、后端工程师等），我来创建。"));
    ask.awaitsRoleDescription = true;
    return {user(answer), ask};
}

BatchCommand perform(RoleBatch batch) { return BatchCommand{BatchCommand::Kind::perform, batch}; }
// Commands other than perform carry an empty roster, so the equality check also fails if names
// leak into them.
const BatchCommand plan{BatchCommand::Kind::plan, {}};
const BatchCommand cancel{BatchCommand::Kind::cancel, {}};
const BatchCommand needNames{BatchCommand::Kind::needNames, {}};

class BatchCommands : public testing::TestWithParam<CommandCase> {};

TEST_P(BatchCommands, ReadsTheCommandOfAMessage)
{
    const CommandCase& c = GetParam();
    EXPECT_EQ(BatchCommand::command(c.text, c.prior(), c.inGroup), c.expected);
}

// Short answers must match as a whole. "不用了" cancels an open offer, but "不用了，谢谢" has its comma
// inside the text, where normalizing leaves it, so it goes to plan. With no offer open, "不用了" is
// no command. A pull request without a known roster asks for names in a group and is ignored in a
// one-to-one chat. In the last row the user's "好的" stands after the offer, and "继续" must look past
// it to find the roster.
INSTANTIATE_TEST_SUITE_P(
    Messages, BatchCommands,
    testing::Values(
        CommandCase{"cancelWhilePending", QStringLiteral("不用了"), pending, false, cancel},
        CommandCase{"negativeWhilePendingGoesToModel", QStringLiteral("不用了，谢谢"), pending, false, plan},
        CommandCase{"cancelWithNothingPending", QStringLiteral("不用了"), [] { return QList<Message>{}; }, false, std::nullopt},
        CommandCase{"confirmPending", QStringLiteral("好的！"), pending, false, perform(team)},
        CommandCase{"okAfterResultIsChat", QStringLiteral("好的"), finished, false, std::nullopt},
        CommandCase{"continueAfterFailedPreparation", QStringLiteral("继续"), failedPreparation, false, perform(team)},
        CommandCase{"pullResultIntoGroup", QStringLiteral("把他们拉进群"), finished, true,
                    perform(RoleBatch{team.names, true})},
        CommandCase{"pullWithoutRosterInGroup", QStringLiteral("把他们拉进群"), [] { return QList<Message>{user(QStringLiteral("你好"))}; },
                    true, needNames},
        CommandCase{"pullWithoutRosterOneToOne", QStringLiteral("把他们拉进群"), [] { return QList<Message>{}; }, false, std::nullopt},
        CommandCase{"longCorrectionMatches", QStringLiteral("不是叫你都创建了吗然后把他们拉进群"), finished, true,
                    perform(RoleBatch{team.names, true})},
        CommandCase{"freshRequest", QStringLiteral("创建前端工程师、后端工程师和测试工程师"), [] { return QList<Message>{}; }, false, plan},
        CommandCase{"singleRoleIsNoBatch", QStringLiteral("创建一个前端工程师"), [] { return QList<Message>{}; }, false, std::nullopt},
        CommandCase{"howToIsNever", QStringLiteral("如何批量创建角色"), [] { return QList<Message>{}; }, false, std::nullopt},
        CommandCase{"excludingWhilePending", QStringLiteral("不要测试工程师"), pending, false, plan},
        CommandCase{"otherAnswerWhilePending", QStringLiteral("再加一个运维"), pending, false, plan},
        CommandCase{"onlyPunctuation", QStringLiteral("！？"), pending, false, plan},
        CommandCase{"legacyExamplesCreateAll", QStringLiteral("都创建"), [] { return legacyAsk(QStringLiteral("帮我建团队")); }, false,
                    perform(team)},
        CommandCase{"walkSkipsEarlierConfirmation", QStringLiteral("继续"),
                    [] { return QList<Message>{assistant(QStringLiteral("拟创建…"), team, true), user(QStringLiteral("好的"))}; }, false,
                    perform(team)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RoleBatchRoster, TrimsAndMergesNamesByKey)
{
    // " 测试 " and "测 试" share a key once spaces are gone, so they merge into one entry. The first
    // spelling is kept, trimmed, and the order of first appearance stays: three inputs give 测试 and
    // 运维.
    const RoleBatch batch = RoleBatch::make({QStringLiteral(" 测试 "), QStringLiteral("测 试"), QStringLiteral("运维")}, true);
    EXPECT_EQ(batch.names, (QStringList{QStringLiteral("测试"), QStringLiteral("运维")}));
    EXPECT_TRUE(batch.join);
    // The key drops inner spaces and the ideographic space U+3000 and lowers the case. It serves
    // for comparing, while the names themselves keep their spelling.
    EXPECT_EQ(RoleBatch::key(QStringLiteral(" Front End\u3000")), QStringLiteral("frontend"));
    // One bad name refuses the whole list: 甲 beside a blank name fails just like an empty list. A
    // line break inside a name is refused too, also in the form of the Unicode line separator
    // U+2028.
    for (const QStringList& bad : {QStringList{}, QStringList{QStringLiteral("甲"), QStringLiteral("  ")},
                                   QStringList{QStringLiteral("甲\n乙")}, QStringList{QStringLiteral("甲\u2028乙")}}) {
        try {
            RoleBatch::make(bad, false);
            ADD_FAILURE() << bad.join(QLatin1Char('|')).toStdString();
        } catch (const WorkspaceError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("角色名单不完整，未修改机器人或群成员。"));
        }
    }
}

TEST(RoleBatchRoster, LegacyNeedsTwoExamplesAndAUserOrigin)
{
    Message ask = assistant(QStringLiteral("请描述角色（比如 设计师）"));
    ask.awaitsRoleDescription = true;
    const Message origin = user(QStringLiteral("建几个"));
    // A single example gives no batch.
    EXPECT_FALSE(BatchCommand::legacy(ask, &origin));
    // Half-width brackets and the full-width comma work as well, and the closing 等等 is cut off the
    // last name, so "运营等等" gives 运营.
    ask.text = QStringLiteral("请描述角色(如 设计师，运营等等)");
    const auto found = BatchCommand::legacy(ask, &origin);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->names, (QStringList{QStringLiteral("设计师"), QStringLiteral("运营")}));
    EXPECT_FALSE(BatchCommand::legacy(ask, nullptr));
    // The closing bracket is missing, so the end of the examples is unknown and nothing is taken.
    ask.text = QStringLiteral("请描述角色（例如 设计师、运营");
    EXPECT_FALSE(BatchCommand::legacy(ask, &origin));
}

TEST(RoleBatchRoster, JsonNeedsBothKeys)
{
    EXPECT_EQ(RoleBatch::fromJson(team.toJson()), team);
    // A lone, empty names list must fail with JsonDecodeError, while a bad roster given to make is
    // reported with WorkspaceError and a message for the user.
    EXPECT_THROW(RoleBatch::fromJson(QJsonObject{{QStringLiteral("names"), QJsonArray{}}}), JsonDecodeError);
}

}  // namespace

namespace {

// Spaces and line breaks go anywhere, punctuation at both ends only, by scalars.
TEST(BatchCommandText, NormalizedDropsSpacesAndEndPunctuation)
{
    // This one scalar takes two UTF-16 units. A check on single QChars would see surrogates, which
    // are not punctuation, and leave the mark in place.
    const QString aegean = QString::fromUtf8("\xF0\x90\x84\x80");  // a punctuation mark beyond the BMP
    const QString lone = QString(QChar(0xD83D));
    // A comma between two characters stays, since it may carry meaning, and an emoji is no
    // punctuation. The lone surrogate cannot form a scalar and comes back as the replacement
    // character.
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("  ，确认 创建！ \n"), QStringLiteral("确认创建")},
        {QStringLiteral("！？。"), QString()},
        {aegean + QStringLiteral("好的") + aegean, QStringLiteral("好的")},
        {QStringLiteral("好，的"), QStringLiteral("好，的")},
        {QStringLiteral("好") + lone, QStringLiteral("好") + QChar(QChar::ReplacementCharacter)},
        {QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("。"), QString::fromUtf8("\xF0\x9F\x98\x80")},
        {QString(), QString()},
    };
    for (const auto& [text, expected] : rows)
        EXPECT_EQ(BatchCommand::normalized(text), expected) << text.toStdString();
}

// A long text is no correction unless its punctuation leaves the short form.
TEST(BatchCommandText, ACorrectionAmidLongPunctuationStillCounts)
{
    // Two marks repeated 100,000 times make 200,000 characters, so a length limit on the raw text
    // would wrongly refuse these.
    const QString marks = QStringLiteral("。！").repeated(100'000);
    EXPECT_TRUE(BatchCommand::correction(QStringLiteral("把他们拉进群") + marks));
    EXPECT_TRUE(BatchCommand::correction(marks + QStringLiteral("都创建") + marks));
    // Letters are not stripped, so 306 characters remain and the text is too long for a
    // correction.
    EXPECT_FALSE(BatchCommand::correction(QStringLiteral("把他们拉进群") + QString(300, QLatin1Char('x'))));
}

}  // namespace
