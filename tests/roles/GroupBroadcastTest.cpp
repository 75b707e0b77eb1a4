/*
 * Checks how a message to a whole group is answered on the spot, without a model. The text
 * patterns come first: a roll call yields the token that members should send back, while a call
 * for discussion is only recognised as such. The replies tests turn a user message and the group's
 * members into one receipt per member. The recovery tests take a saved history whose roll call
 * ended in a failure notice and swap that notice for receipts.
 */
#include "roles/GroupBroadcast.h"

#include "store/RunStatus.h"

#include <gtest/gtest.h>

namespace {

// The token is nullopt when the text isn't a roll call. No row expects both a token and a
// discussion.
struct PatternCase {
    const char* name;
    QString text;
    std::optional<QString> token;
    bool discussion = false;
};

void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }

class GroupPatterns : public testing::TestWithParam<PatternCase> {};

TEST_P(GroupPatterns, RollCallTokenAndDiscussion)
{
    const PatternCase& c = GetParam();
    EXPECT_EQ(GroupBroadcast::rollCallToken(c.text), c.token);
    EXPECT_EQ(GroupBroadcast::isDiscussion(c.text), c.discussion);
}

// The token must close the request: "扣个1吧！" still gives "1" because just a particle and
// punctuation follow, but "回复1，然后总结" asks for more and gives nothing, as do two tokens. The token
// comes back as typed, so the full-width "１" isn't turned into "1" and "ok" isn't capitalised.
// Quotes around it are dropped, and a plain greeting matches neither pattern.
INSTANTIATE_TEST_SUITE_P(
    Texts, GroupPatterns,
    testing::Values(
        PatternCase{"everybodyReplyOne", QStringLiteral("大家回复1"), QStringLiteral("1")},
        PatternCase{"groupFriendsTapOne", QStringLiteral("群里的小伙伴们都扣个1吧！"), QStringLiteral("1")},
        PatternCase{"quotedToken", QStringLiteral("所有人发“收到”"), QStringLiteral("收到")},
        PatternCase{"asciiQuotes", QStringLiteral("大家回复\"收到\""), QStringLiteral("收到")},
        PatternCase{"inTurnWithColon", QStringLiteral("你们每个人依次回复：在"), QStringLiteral("在")},
        PatternCase{"fullWidthDigitKept", QStringLiteral("全员扣１"), QStringLiteral("１")},
        PatternCase{"okKeepsItsCase", QStringLiteral("＠all 回复 ok"), QStringLiteral("ok")},
        PatternCase{"spacesAndLineBreakAround", QStringLiteral("  大家回复1 \n"), QStringLiteral("1")},
        PatternCase{"ideographicSpace", QStringLiteral("大家\u3000回复1"), QStringLiteral("1")},
        PatternCase{"englishVerb", QStringLiteral("@everyone reply 1"), std::nullopt},
        PatternCase{"somethingAfterToken", QStringLiteral("请大家回复1，然后总结"), std::nullopt},
        PatternCase{"twoTokens", QStringLiteral("大家回复 1 2"), std::nullopt},
        PatternCase{"introduce", QStringLiteral("各位自我介绍一下"), std::nullopt, true},
        PatternCase{"views", QStringLiteral("大家说说你们的看法吧？"), std::nullopt, true},
        PatternCase{"greetEach", QStringLiteral("大家 分别 打个招呼"), std::nullopt, true},
        PatternCase{"progress", QStringLiteral("请大家汇报一下进度"), std::nullopt, true},
        PatternCase{"greetingOnly", QStringLiteral("大家好"), std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

GPTProfile member(const QString& name)
{
    return GPTProfile{QUuid::createUuid(), name, QString(), QStringLiteral("设定"), std::nullopt};
}

// Sets requestText to the visible text. Receipts depend on the two agreeing, as the changed
// message further down shows.
Message userMessage(const QString& text)
{
    Message m = Message::make(true, text);
    m.extras().requestText = text;
    return m;
}

TEST(RollCallReceipts, OnePerDistinctMemberWithTheTypedToken)
{
    const GPTProfile a = member(QStringLiteral("甲"));
    const GPTProfile b = member(QStringLiteral("乙"));
    // Member a is listed twice but gets one receipt, so the three entries give two replies, in the
    // order of first appearance.
    const QList<Message> receipts = GroupBroadcast::replies(userMessage(QStringLiteral("＠all 回复 ok")), QList<GPTProfile>{a, b, a});
    ASSERT_EQ(receipts.size(), 2);
    EXPECT_EQ(receipts.at(0).text, QStringLiteral("ok"));
    EXPECT_EQ(receipts.at(0).speaker(), a.name);
    EXPECT_EQ(receipts.at(0).speakerID(), a.id);
    EXPECT_EQ(receipts.at(1).speakerID(), b.id);
    EXPECT_EQ(receipts.at(1).model, QStringLiteral("本机群聊回执"));
    EXPECT_FALSE(receipts.at(0).fromUser);
    // Each receipt is a message of its own and needs its own id, even though the text is the same.
    EXPECT_NE(receipts.at(0).id, receipts.at(1).id);
}

TEST(RollCallReceipts, NoneForImagesChangedRequestsOrNoGroup)
{
    const QList<GPTProfile> members{member(QStringLiteral("甲"))};
    Message withImage = userMessage(QStringLiteral("大家回复1"));
    // A default-constructed reference is enough, because the presence of an image rules out
    // receipts, whatever it points to.
    withImage.extras().images = QList<ChatImageReference>{ChatImageReference{}};
    Message changed = userMessage(QStringLiteral("大家回复1"));
    // The visible text is still a roll call, but the request sent has more in it, so a bare token
    // wouldn't answer it.
    changed.extras().requestText = QStringLiteral("大家回复1\n\n附加文本");
    Message fromAssistant = userMessage(QStringLiteral("大家回复1"));
    fromAssistant.fromUser = false;
    EXPECT_TRUE(GroupBroadcast::replies(withImage, members).isEmpty());
    EXPECT_TRUE(GroupBroadcast::replies(changed, members).isEmpty());
    EXPECT_TRUE(GroupBroadcast::replies(fromAssistant, members).isEmpty());
    // No group (nullopt) and a group without members are separate inputs, and both give no
    // receipts.
    EXPECT_TRUE(GroupBroadcast::replies(userMessage(QStringLiteral("大家回复1")), std::nullopt).isEmpty());
    EXPECT_TRUE(GroupBroadcast::replies(userMessage(QStringLiteral("大家回复1")), QList<GPTProfile>{}).isEmpty());
    // The same text and members without those changes do give a receipt, which shows that the
    // empty results above come from the changes.
    EXPECT_EQ(GroupBroadcast::replies(userMessage(QStringLiteral("大家回复1")), members).size(), 1);
}

// A history saved before receipts were local: the roll call failed in the dispatcher.
struct OldRollCall {
    History history;
    QUuid chat = QUuid::createUuid();
    QUuid run = QUuid::createUuid();
    GPTProfile a = member(QStringLiteral("甲"));
    GPTProfile b = member(QStringLiteral("乙"));

    // Builds the one state that recovery accepts. Three links hold it together: the notice's runID
    // is the run's id, the run belongs to this chat, and this chat is the selected one. The notice
    // has the dispatcher's failure text and no speaker, and it directly follows the roll call.
    OldRollCall()
    {
        Conversation c;
        c.id = chat;
        c.title = QStringLiteral("群");
        c.groupMembers = QList<GPTProfile>{a, b};
        c.messages.append(userMessage(QStringLiteral("大家回复1")));
        Message notice = Message::make(false, GroupBroadcast::failedAssignment);
        notice.runID = run;
        c.messages.append(notice);
        history.conversations.append(c);
        history.selected = chat;
        ::Run r = ::Run::make(chat, QStringLiteral("点名"), runstatus::failed);
        r.id = run;
        history.runs.append(r);
    }
    Conversation& conversation() { return history.conversations.first(); }
};

TEST(RecoverLastRollCall, ReplacesTheNoticeWithReceipts)
{
    OldRollCall old;
    ASSERT_TRUE(GroupBroadcast::recoverLastRollCall(old.history));
    const Conversation& c = old.conversation();
    // The chat had two messages. The notice goes and two receipts take its place, so the user's
    // message is followed by one from a and one from b.
    ASSERT_EQ(c.messages.size(), 3);
    EXPECT_EQ(c.messages.at(1).speakerID(), old.a.id);
    EXPECT_EQ(c.messages.at(2).speakerID(), old.b.id);
    EXPECT_EQ(old.history.runs.first().status, runstatus::completed);
    EXPECT_EQ(old.history.runs.first().steps.last(), QStringLiteral("升级后已在本机补发群成员点名回执"));
    // The notice is gone and the run is completed, so a second call finds nothing to recover and
    // must not add receipts again.
    EXPECT_FALSE(GroupBroadcast::recoverLastRollCall(old.history));  // done once
}

TEST(RecoverLastRollCall, LeavesOtherHistoriesAlone)
{
    // Every entry breaks one condition of the accepted state and leaves the others intact, so a
    // failure names the check that is missing.
    const std::vector<std::pair<const char*, std::function<void(OldRollCall&)>>> cases = {
        {"archived", [](OldRollCall& o) { o.conversation().archived = true; }},
        {"noticeHasSpeaker", [](OldRollCall& o) { o.conversation().messages.last().extras().speakerID = o.a.id; }},
        {"runNotFailed", [](OldRollCall& o) { o.history.runs.first().status = runstatus::stopped; }},
        {"runOfAnotherChat", [](OldRollCall& o) { o.history.runs.first().conversation = QUuid::createUuid(); }},
        {"noRollCall", [](OldRollCall& o) { o.conversation().messages.first() = userMessage(QStringLiteral("大家好")); }},
        {"otherChatSelected", [](OldRollCall& o) { o.history.selected = QUuid::createUuid(); }},
        {"noticeWithoutRun", [](OldRollCall& o) { o.conversation().messages.last().runID.reset(); }},
    };
    for (const auto& [name, change] : cases) {
        OldRollCall old;
        change(old);
        // Copied after the change and before the call, so the comparison shows what recovery did
        // and not what the case itself altered.
        const History before = old.history;
        EXPECT_FALSE(GroupBroadcast::recoverLastRollCall(old.history)) << name;
        EXPECT_EQ(old.history.conversations.first().messages, before.conversations.first().messages) << name;
    }
}

}  // namespace
