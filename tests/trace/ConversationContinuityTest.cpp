#include "trace/ConversationContinuity.h"

#include <gtest/gtest.h>

#include <QHash>

namespace {

const QString header = QStringLiteral("【本对话早期记录】仅供理解后续指代。以最新要求为准。历史记录不代表当前状态，也不授权重做操作。");

TurnMessage message(bool fromUser, const QString& text)
{
    TurnMessage m;
    m.id = QUuid::createUuid();
    m.fromUser = fromUser;
    m.text = text;
    m.editableText = text;
    return m;
}

// Twenty quiet messages that make up the recent part.
TurnMessages quietTail()
{
    TurnMessages tail;
    for (int i = 0; i < 10; ++i) {
        tail.append(message(true, QStringLiteral("嗯")));
        tail.append(message(false, QStringLiteral("收到")));
    }
    return tail;
}

struct Conversation {
    TurnMessages messages;
    QHash<QUuid, QStringList> files;

    void user(const QString& text) { messages.append(message(true, text)); }
    TurnMessage& reply(const QStringList& delivered = {})
    {
        messages.append(message(false, QStringLiteral("好的")));
        files.insert(messages.last().id, delivered);
        return messages.last();
    }
    std::optional<QString> note(bool includeRequests = true) const
    {
        return ConversationContinuity::note(messages, includeRequests,
                                            [this](const QUuid& id) { return files.value(id); });
    }
};

std::optional<QString> lines(const QStringList& body)
{
    return header + u'\n' + body.join(u'\n');
}

TEST(ConversationContinuityTest, ShortConversationsGetNoNote)
{
    Conversation c;
    c.messages = quietTail();
    c.messages[0] = message(true, QStringLiteral("帮我做一个记账网页"));
    EXPECT_EQ(c.note(), std::nullopt);
}

TEST(ConversationContinuityTest, NotesTheEarlierGoalRequirementsAndDeliveries)
{
    Conversation c;
    c.user(QStringLiteral("帮我做一个记账网页"));
    c.reply({QStringLiteral("/tmp/out/ledger.html")});
    c.user(QStringLiteral("以后只用蓝色主题"));
    c.messages += quietTail();
    EXPECT_EQ(c.note(), lines({QStringLiteral("用户曾提出：帮我做一个记账网页"),
                               QStringLiteral("用户曾要求：以后只用蓝色主题"),
                               QStringLiteral("曾交付文件「ledger.html」")}));
    EXPECT_EQ(c.note(false), lines({QStringLiteral("曾交付文件「ledger.html」")}));
}

TEST(ConversationContinuityTest, OnlyTheFirstOfTwentyOneMessagesIsEarlier)
{
    Conversation c;
    c.user(QStringLiteral("我需要一份周报模板"));
    c.messages += quietTail();
    c.messages[1] = message(true, QStringLiteral("帮我改一下格式"));
    EXPECT_EQ(c.note(), lines({QStringLiteral("用户曾提出：我需要一份周报模板")}));
}

TEST(ConversationContinuityTest, TopicResetsAndRevisions)
{
    {
        SCOPED_TRACE("a recent reset removes the note");
        Conversation c;
        c.user(QStringLiteral("帮我做一个记账网页"));
        c.messages += quietTail();
        c.messages[15] = message(true, QStringLiteral("算了，Start over"));
        EXPECT_EQ(c.note(), std::nullopt);
    }
    {
        SCOPED_TRACE("an older reset starts the earlier range at itself");
        Conversation c;
        c.user(QStringLiteral("帮我做一个记账网页"));
        c.reply({QStringLiteral("/tmp/a.html")});
        c.user(QStringLiteral("换个话题，帮我写一首关于秋天的诗"));
        c.messages += quietTail();
        EXPECT_EQ(c.note(), lines({QStringLiteral("用户曾提出：换个话题，帮我写一首关于秋天的诗")}));
    }
    {
        SCOPED_TRACE("a recent revision keeps deliveries only");
        Conversation c;
        c.user(QStringLiteral("帮我做一个记账网页，必须支持导出"));
        TurnMessage& reply = c.reply({QStringLiteral("/tmp/a.html")});
        reply.createdRole = true;
        c.messages += quietTail();
        c.messages[10] = message(true, QStringLiteral("标题改成绿色"));
        EXPECT_EQ(c.note(), lines({QStringLiteral("曾交付文件「a.html」"), QStringLiteral("曾创建角色")}));
    }
    {
        SCOPED_TRACE("an older revision starts the request range");
        Conversation c;
        c.user(QStringLiteral("帮我做一个记账网页"));
        c.user(QStringLiteral("我改主意了，我需要一个待办清单"));
        c.messages += quietTail();
        EXPECT_EQ(c.note(), lines({QStringLiteral("用户曾提出：我改主意了，我需要一个待办清单")}));
    }
}

TEST(ConversationContinuityTest, NeverQuotesPrivateText)
{
    const QString rows[] = {
        QStringLiteral("帮我把报告发到 wang@example.com"),
        QStringLiteral("帮我登录，password 是 hunter2"),
        QStringLiteral("帮我查一下订单 123456"),
        QStringLiteral("帮我配置 API_KEY=abc"),
        QStringLiteral("帮我打开 https://example.com"),
        QStringLiteral("帮我记住 sk-abcdefghijklmnop"),
        QStringLiteral("帮我做网页\n第二行"),
    };
    for (const QString& text : rows) {
        SCOPED_TRACE(text.toStdString());
        Conversation c;
        c.user(text);
        c.messages += quietTail();
        EXPECT_EQ(c.note(), std::nullopt);
    }
}

TEST(ConversationContinuityTest, KeepsTheNewestDistinctFacts)
{
    Conversation c;
    c.reply({QStringLiteral("/a/1.html"), QStringLiteral("/a/2.html"), QStringLiteral("/a/.hidden"),
             QStringLiteral("/a/3.html"), QStringLiteral("/a/4.html")});
    TurnMessage& sticker = c.reply({QStringLiteral("/a/1.html")});
    sticker.stickerFocus = TurnStickerFocus{TurnStickerFocus::Slot::sidebar, {}};
    c.reply().createdGroup = true;
    TurnMessage& interrupted = c.reply({QStringLiteral("/a/9.html")});
    interrupted.interrupted = true;
    c.messages += quietTail();
    EXPECT_EQ(c.note(), lines({QStringLiteral("曾交付文件「3.html」"), QStringLiteral("曾交付文件「1.html」"),
                               QStringLiteral("曾编辑侧栏顶部的贴纸"), QStringLiteral("曾创建群聊")}));
}

TEST(ConversationContinuityTest, AGoalThatIsAlsoARequirementAppearsOnce)
{
    Conversation c;
    c.user(QStringLiteral("帮我做网页，必须用中文"));
    c.messages += quietTail();
    EXPECT_EQ(c.note(), lines({QStringLiteral("用户曾要求：帮我做网页，必须用中文")}));
}

TEST(ConversationContinuityTest, ReplyPreferences)
{
    struct Row {
        const char* name;
        QStringList userTexts;
        bool expected;
    };
    const Row rows[] = {
        {"answers in English from now on", {QStringLiteral("以后的回答都用英文")}, true},
        {"english preference", {QStringLiteral("From now on, always reply in short sentences")}, true},
        {"a newer topic change", {QStringLiteral("以后的回答都用英文"), QStringLiteral("换个话题")}, false},
        {"no preference", {QStringLiteral("今天天气不错")}, false},
        {"preference next to a secret", {QStringLiteral("以后回答时带上 token")}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TurnMessages slice;
        for (const QString& text : row.userTexts) {
            slice.append(message(true, text));
            slice.append(message(false, QStringLiteral("好的")));
        }
        EXPECT_EQ(ConversationContinuity::hasReplyPreferences(slice), row.expected);
    }
}

}  // namespace
