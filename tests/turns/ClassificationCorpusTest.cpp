/*
 * Pins down how submitted texts are classified, from short commands to pasted texts of about a
 * million characters. SetUp() installs the recognisers, summary() turns one classification and the
 * turn weight into a line of words, and each test compares those lines with a table of expected
 * ones. No turn is started, so the rows leave the conversation unchanged and do not influence each
 * other. One table is read in a plain conversation, the other in a group chat with members and
 * earlier messages, where the same text can give another result.
 */
#include "TurnScenario.h"

#include "mcp/MCPTools.h"
#include "roles/WorkspaceRoles.h"
#include "trace/TurnComplexity.h"
#include "turns/ChatSkinTurns.h"
#include "turns/CommandTurns.h"
#include "turns/GroupTurns.h"
#include "turns/PluginTurns.h"
#include "web/ChromeTabPlugin.h"

#include <QElapsedTimer>

using namespace turntest;

namespace {

// Every recogniser of a submitted text installed as the app installs them.
class ClassificationCorpus : public TurnScenario {
public:
    // Held for the whole test, because pluginturns::install() is given *tools and the
    // classification runs only later.
    std::unique_ptr<MCPTools> tools;

    void SetUp() override
    {
        // Creates turns and the settings that the installs below depend on.
        TurnScenario::SetUp();
        // Written before MCPTools is built on the same settings, so the value is in place whenever
        // the tools read it.
        home.defaults().setValue(MCPTools::browserConnectedKey, false);
        tools = std::make_unique<MCPTools>(home.defaults(), keychain);
        commandturns::Services services;
        // The Chrome service is filled in before the move; services must not be used after
        // install() has taken it.
        services.chrome = std::make_shared<const ChromeTabPlugin>();
        commandturns::install(*turns, std::move(services));
        // The expected lines hold for all these recognisers together. A change to this set can
        // alter rows that seem to have nothing to do with it.
        groupturns::install(*turns);
        chatskinturns::install(*turns);
        pluginturns::install(*turns, *tools);
    }

    // What the classification and the turn weight make of a text, in one line.
    QString summary(const QString& text, const QUuid& conversation)
    {
        TurnText input;
        input.text = text;
        // Looked up anew for each text, since it is a pointer into the history; group members and
        // earlier messages reach the classifier through it.
        input.conversation = workspace->history().conversation(conversation);
        const TurnClassification c = turns->classifier().classify(input, true);
        // The words are joined in the order of the checks below, and the tables compare whole
        // lines. "action:selectSkin local designsSkin tools weight:2" therefore matches only in
        // that order, and a new word has to be added to each row it applies to.
        QStringList parts;
        if (c.commandPrefix)
            parts << QStringLiteral("prefix");
        // The id is part of the word, so a request for the wrong plugin fails as well: the GitHub
        // row expects plugin:github.
        if (c.pluginRequest)
            parts << QStringLiteral("plugin:") + c.pluginRequest->value(QStringLiteral("id")).toString();
        if (c.chromeDiagnosis)
            parts << QStringLiteral("chrome");
        if (c.localAction)
            parts << QStringLiteral("action:") + c.localAction->value(QStringLiteral("kind")).toString();
        if (c.local)
            parts << QStringLiteral("local");
        // Just the number of roles is kept; which roles were addressed is not checked here.
        if (!c.addressedRoles.isEmpty())
            parts << QStringLiteral("roles:") + QString::number(c.addressedRoles.size());
        if (c.groupRequest)
            parts << QStringLiteral("group");
        if (c.batchCommand)
            parts << QStringLiteral("batch");
        if (c.editsSkin)
            parts << QStringLiteral("editsSkin");
        if (c.designsSkin)
            parts << QStringLiteral("designsSkin");
        if (c.createsRole)
            parts << QStringLiteral("createsRole");
        if (c.steering)
            parts << QStringLiteral("steer");
        // Says that there is an identity reply, not what it reads; CommandTurnsTest compares the
        // wording.
        if (c.identityReply)
            parts << QStringLiteral("identity");
        if (c.rollCall)
            parts << QStringLiteral("rollCall");
        // Taken from the text alone, apart from the classification. One of the two words is
        // present in each line, so a text that no recogniser claims still gives a tools or talk
        // word and a weight.
        parts << (TurnComplexity::needsTools(text, false, false) ? QStringLiteral("tools") : QStringLiteral("talk"));
        // The enum is written as its number, so reordering the values of the weight changes the
        // expected lines.
        parts << QStringLiteral("weight:") + QString::number(int(TurnComplexity::classify(text, false)));
        return parts.join(u' ');
    }
};

// Many short lines with digits, brackets and paths. The line has 95 characters, and integer
// division gives 11,037 whole copies, 1,048,515 characters in total, so the text never ends in the
// middle of a line.
QString logText()
{
    const QString line =
        QStringLiteral("2027-01-01 12:00:03.114 INFO [worker-7] request 5123 done in 38 ms, bytes=20481 path=/v1/items\n");
    return line.repeated(1024 * 1024 / int(line.size()));
}

// About the same size as the log but without a single line break, so a reader that works line by
// line gets it all as one line.
QString jsonLine()
{
    const QString item = QStringLiteral(R"({"id":5123,"name":"item","tags":["a","b"],"price":1.25,"ok":true},)");
    return QLatin1Char('[') + item.repeated(1024 * 1024 / int(item.size())) + QLatin1Char(']');
}

// Short commands and requests of every kind, then long pasted texts, with what
// the recognisers made of each before their long-text shortcuts.
TEST_F(ClassificationCorpus, LongTextsAreReadAsBeforeAndCommandsStillCount)
{
    // The text as submitted, and the complete line that summary() has to return for it.
    struct Row {
        QString text;
        QString expected;
    };
    // One unbroken run of letters with no space, punctuation or keyword in it.
    const QString word = QString(200'000, QLatin1Char('a'));
    const QString log = logText();
    const QString json = jsonLine();
    // Also unbroken, 15 times 13,000 or 195,000 letters, but made of skin, theme and design in
    // mixed case. Its row still expects designsSkin, so neither length nor the lack of word breaks
    // may hide the keywords.
    const QString mixedWord = QStringLiteral("SkinThemeDesign").repeated(13'000);
    // Eight characters times 65,536, or 524,288 in all, with no punctuation to split them.
    const QString hanzi = QStringLiteral("皮肤主题设计聊天").repeated(64 * 1024);
    // A million characters of question marks and spaces, which alone count as talk. The rows that
    // append a short request to it expect tools, so the last few words must still be read; with a
    // greeting at the end the text stays talk and gains identity.
    const QString marks = QStringLiteral("? ").repeated(512 * 1024);
    // Many rows work in pairs. The Chrome check gives "chrome" by itself but "steer" once 200,000
    // letters follow it, and the command to change to a skin turns into "steer" when its name is
    // that long word. The question who you are keeps its identity reply across 300,000 spaces,
    // though its weight goes from 0 to 2. A request for a skin or a role counts after a long log
    // just as it does alone.
    const QList<Row> rows{
        {QStringLiteral("现在几点了？"), QStringLiteral("action:clock local talk weight:2")},
        {QStringLiteral("What time is it?"), QStringLiteral("action:clock local talk weight:2")},
        {QStringLiteral("what day is it"), QStringLiteral("action:clock local talk weight:2")},
        {QStringLiteral("今天星期几"), QStringLiteral("action:clock local tools weight:2")},
        {QStringLiteral("当前模型"), QStringLiteral("action:modelStatus local tools weight:2")},
        {QStringLiteral("查看当前模型"), QStringLiteral("action:modelStatus local tools weight:2")},
        {QStringLiteral("你是谁"), QStringLiteral("steer identity talk weight:0")},
        {QStringLiteral("WHO ARE YOU"), QStringLiteral("steer talk weight:2")},
        {QStringLiteral("谁开发了你"), QStringLiteral("steer identity tools weight:2")},
        {QStringLiteral("你叫什么名字"), QStringLiteral("steer identity talk weight:0")},
        {QStringLiteral("@Zudi 你是谁"), QStringLiteral("roles:1 identity talk weight:2")},
        {QStringLiteral("＠zudi，你是谁"), QStringLiteral("roles:1 identity talk weight:2")},
        {QStringLiteral("构建当前项目"), QStringLiteral("action:project local tools weight:3")},
        {QStringLiteral("测试当前项目"), QStringLiteral("action:project local tools weight:3")},
        {QStringLiteral("项目概况"), QStringLiteral("steer tools weight:2")},
        {QStringLiteral("任务进度"), QStringLiteral("steer tools weight:2")},
        {QStringLiteral("帮助"), QStringLiteral("steer tools weight:2")},
        {QStringLiteral("Help"), QStringLiteral("steer tools weight:2")},
        {QStringLiteral("换成青瓷"), QStringLiteral("action:selectSkin local tools weight:2")},
        {QStringLiteral("切换到经典"), QStringLiteral("action:selectSkin local tools weight:2")},
        {QStringLiteral("把皮肤换成青瓷"), QStringLiteral("action:selectSkin local designsSkin tools weight:2")},
        {QStringLiteral("当前皮肤"), QStringLiteral("action:skinStatus local tools weight:2")},
        {QStringLiteral("有哪些皮肤"), QStringLiteral("action:listSkins local tools weight:2")},
        {QStringLiteral("背景透明度 30%"), QStringLiteral("steer tools weight:2")},
        {QStringLiteral("把背景调到 50%"), QStringLiteral("steer tools weight:2")},
        {QStringLiteral("帮我把侧栏的贴纸往左挪一点"), QStringLiteral("action:adjustSticker local editsSkin tools weight:2")},
        {QStringLiteral("在侧栏加一个🐱贴纸"), QStringLiteral("editsSkin tools weight:2")},
        {QStringLiteral("去掉侧栏的贴纸"), QStringLiteral("action:adjustSticker local editsSkin tools weight:2")},
        {QStringLiteral("把侧栏贴纸调淡一点"), QStringLiteral("editsSkin tools weight:2")},
        {QStringLiteral("帮我把主题的背景改成蓝色"), QStringLiteral("editsSkin tools weight:2")},
        {QStringLiteral("Please move the sticker on the sidebar"), QStringLiteral("editsSkin tools weight:2")},
        {QStringLiteral("检查MCP连接"), QStringLiteral("action:mcpCheck local tools weight:2")},
        {QStringLiteral("MCP 状态"), QStringLiteral("action:mcpStatus local tools weight:2")},
        {QStringLiteral("检查一下 Chrome 连接状态"), QStringLiteral("chrome tools weight:2")},
        {QStringLiteral("chrome 连不上了"), QStringLiteral("steer tools weight:2")},
        {QStringLiteral("连接 GitHub 插件"), QStringLiteral("plugin:github tools weight:2")},
        {QStringLiteral("给我设计一套秋天的聊天皮肤"), QStringLiteral("designsSkin talk weight:2")},
        {QStringLiteral("帮我生成一套星空主题皮肤"), QStringLiteral("designsSkin tools weight:2")},
        {QStringLiteral("Design a new chat SKIN for autumn"), QStringLiteral("designsSkin tools weight:2")},
        {QStringLiteral("帮我做一个网页的深色主题"), QStringLiteral("steer tools weight:3")},
        {QStringLiteral("帮我创建一个翻译角色"), QStringLiteral("createsRole tools weight:2")},
        {QStringLiteral("Create a role that reviews my code"), QStringLiteral("steer tools weight:2")},
        {QStringLiteral("新建角色：写手"), QStringLiteral("createsRole tools weight:2")},
        {QStringLiteral("点名"), QStringLiteral("steer tools weight:2")},
        {QStringLiteral("大家好，所有人回复收到"), QStringLiteral("steer tools weight:2")},
        {QStringLiteral("/run ls -la"), QStringLiteral("prefix tools weight:2")},
        {QStringLiteral("/运行 ls"), QStringLiteral("prefix tools weight:2")},
        {QStringLiteral("你好"), QStringLiteral("steer identity talk weight:0")},
        {QStringLiteral("解释一下什么是正则表达式"), QStringLiteral("steer talk weight:2")},
        {QStringLiteral("打开 https://example.com 看看"), QStringLiteral("steer tools weight:2")},
        {QStringLiteral("帮我写一个快速排序，并解释时间复杂度"), QStringLiteral("steer talk weight:2")},
        {QStringLiteral("请阅读 src/main.cpp，找出内存泄漏并修复，然后运行测试确认。"), QStringLiteral("steer tools weight:2")},
        {log, QStringLiteral("steer tools weight:2")},
        {word, QStringLiteral("steer tools weight:2")},
        {json, QStringLiteral("steer tools weight:2")},
        {QStringLiteral("? ").repeated(512 * 1024), QStringLiteral("steer talk weight:2")},
        {mixedWord, QStringLiteral("designsSkin tools weight:2")},
        {hanzi, QStringLiteral("designsSkin talk weight:2")},
        {log + QStringLiteral("帮我生成一套星空主题皮肤"), QStringLiteral("designsSkin tools weight:2")},
        {QStringLiteral("帮我生成一套星空主题皮肤\n") + json, QStringLiteral("designsSkin tools weight:2")},
        {log + QStringLiteral("帮我创建一个翻译角色"), QStringLiteral("createsRole tools weight:2")},
        {QStringLiteral("帮我把侧栏的贴纸往左挪一点\n") + log, QStringLiteral("editsSkin tools weight:2")},
        {QStringLiteral("@Zudi ") + log, QStringLiteral("roles:1 tools weight:2")},
        {QStringLiteral("/run ") + log, QStringLiteral("prefix tools weight:2")},
        {QStringLiteral("你是谁") + QString(300'000, QLatin1Char(' ')) + QStringLiteral("?"), QStringLiteral("steer identity talk weight:2")},
        {QStringLiteral("换成") + word, QStringLiteral("steer tools weight:2")},
        {log + QStringLiteral("帮我把上面的结果做成一份表格"), QStringLiteral("steer tools weight:2")},
        {json + QStringLiteral("\n导出为 csv 文件"), QStringLiteral("steer tools weight:2")},
        {json + QStringLiteral(" list the files in my project folder"), QStringLiteral("steer tools weight:2")},
        {word + QStringLiteral(" what is on port 8080 of this machine?"), QStringLiteral("steer tools weight:2")},
        {QStringLiteral("What is a prime number? ") + json, QStringLiteral("steer talk weight:2")},
        {marks + QStringLiteral("你好 ?"), QStringLiteral("steer identity talk weight:2")},
        {marks + QStringLiteral("然后帮我查一下 ?"), QStringLiteral("steer tools weight:2")},
        {marks + QStringLiteral("然后去 ?"), QStringLiteral("steer tools weight:2")},
        {marks + QStringLiteral("今天有新闻 ?"), QStringLiteral("steer tools weight:2")},
        {marks + QStringLiteral("现在的天气 ?"), QStringLiteral("steer tools weight:2")},
        {marks + QStringLiteral(" python 的版本 ?"), QStringLiteral("steer tools weight:2")},
        {marks + QStringLiteral(" which version of node is installed ?"), QStringLiteral("steer tools weight:2")},
        {marks + QStringLiteral(" run it ?"), QStringLiteral("steer tools weight:2")},
        {marks + QStringLiteral(" check the files ?"), QStringLiteral("steer tools weight:2")},
        {marks + QStringLiteral(" and please save it ?"), QStringLiteral("steer tools weight:2")},
        {QStringLiteral("检查一下 Chrome 连接状态 ") + word, QStringLiteral("steer tools weight:2")},
    };
    // One conversation serves all rows, as classifying adds no message to it.
    const QUuid id = newConversation();
    for (const Row& row : rows) {
        // The classification runs once per row, and both the log line and the check use that
        // result.
        const QString got = summary(row.text, id);
        // Printed for passing rows too, so the log holds the whole table as it is now. The text is
        // cut to 30 characters and its line breaks become spaces, which keeps each row on one
        // line.
        std::printf("ROW %s => %s\n", QString(row.text.left(30)).replace(u'\n', u' ').toUtf8().constData(), got.toUtf8().constData());
        // EXPECT lets the remaining rows run after a mismatch, and the message is cut to 60
        // characters because a text can be a million long.
        EXPECT_EQ(got, row.expected) << row.text.left(60).toStdString();
    }
}

// A group chat calls the roll and reads its mentions, short and long.
TEST_F(ClassificationCorpus, AGroupChatReadsLongTextsAsBefore)
{
    // Starts as a plain conversation and is turned into a group by the change below.
    const QUuid id = newConversation();
    workspace->modifyHistory([&](History& history) {
        // Only the conversation of this test is changed; others in the history stay without
        // members.
        for (Conversation& conversation : history.conversations)
            if (conversation.id == id) {
                // Having members is what makes it a group. All roles of the workspace join, so a
                // mention such as @Zudi names a member here.
                conversation.groupMembers = workspaceroles::roles(*workspace);
                // The two messages form an earlier exchange about creating roles, ending with an
                // open question from the assistant. The follow-ups in the table, such as a bare
                // confirmation, are read against it.
                conversation.messages.append(Message::make(true, QStringLiteral("帮我建几个角色")));
                conversation.messages.append(Message::make(false, QStringLiteral("要创建哪些角色？")));
            }
    });
    // The same log as in the other test, put before or after a command to see whether the command
    // still counts.
    const QString log = logText();
    // Who you are gets no identity reply here, unlike in the plain table. A roll call is
    // recognised when everyone is asked to reply at the start, even with 200,000 spaces behind it,
    // but not after a greeting or a long log. Creating roles in a batch survives a log behind it.
    // The request to bring them into the group loses "group" when a comma precedes it and 400,000
    // punctuation marks follow, yet keeps "batch".
    const QList<std::pair<QString, QString>> rows{
        {QStringLiteral("点名"), QStringLiteral("steer tools weight:2")},
        {QStringLiteral("大家好，所有人回复收到"), QStringLiteral("steer tools weight:2")},
        {QStringLiteral("@所有人 回复 1"), QStringLiteral("steer rollCall tools weight:2")},
        {QStringLiteral("大家 回复收到"), QStringLiteral("steer rollCall tools weight:2")},
        {QStringLiteral("@Zudi 你是谁"), QStringLiteral("steer talk weight:2")},
        {QStringLiteral("你是谁"), QStringLiteral("steer talk weight:0")},
        {QStringLiteral("确认创建"), QStringLiteral("steer tools weight:2")},
        {QStringLiteral("把他们拉进群"), QStringLiteral("group batch tools weight:2")},
        {QStringLiteral("帮我批量创建前端、后端两个角色"), QStringLiteral("batch createsRole tools weight:2")},
        {QStringLiteral("帮我批量创建前端、后端两个角色") + log, QStringLiteral("batch createsRole tools weight:2")},
        {QStringLiteral("，把他们拉进群") + QStringLiteral("。！").repeated(200'000), QStringLiteral("batch tools weight:2")},
        {QStringLiteral("大家 回复收到") + QString(200'000, QLatin1Char(' ')), QStringLiteral("steer rollCall tools weight:2")},
        {log, QStringLiteral("steer tools weight:2")},
        {QStringLiteral("点名\n") + log, QStringLiteral("steer tools weight:2")},
        {log + QStringLiteral("所有人回复收到"), QStringLiteral("steer tools weight:2")},
    };
    for (const auto& [text, expected] : rows) {
        const QString got = summary(text, id);
        // The other prefix tells these lines from those of the plain table when both tests write
        // to one log.
        std::printf("GROUP %s => %s\n", QString(text.left(30)).replace(u'\n', u' ').toUtf8().constData(), got.toUtf8().constData());
        EXPECT_EQ(got, expected) << text.left(60).toStdString();
    }
}

}  // namespace
