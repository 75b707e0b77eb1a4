/*
 * The rules that steer a turn are checked here one by one: the prompt for a direct answer,
 * greetings, how much context a reply gets, web addresses, folding of old tool outputs, claims of
 * finished actions, permission errors and the need for desktop tools. Small builders make
 * messages, request lists and nested errors, and most tests run them through a table of named
 * rows. The rows sit close to each rule's limits, so a changed number or word edge shows up as a
 * named failure. No test depends on another's result.
 */
#include "commands/RunLoopHeuristics.h"

#include "base/Clock.h"
#include "base/FileError.h"
#include "base/Json.h"
#include "files/FileAccessDenied.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cerrno>
#include <system_error>

namespace {

// Fills the text and its editable form alike and leaves requestText and the image count untouched.
// Tests that need an attachment or appended text set those fields afterwards.
TurnMessage userMessage(const QString& text)
{
    TurnMessage m;
    m.id = QUuid::createUuid();
    m.fromUser = true;
    m.text = text;
    m.editableText = text;
    return m;
}

TurnMessage reply(const QString& text)
{
    // Differs from a user message in the sender alone, so a row using it shows that the sender
    // decides.
    TurnMessage m = userMessage(text);
    m.fromUser = false;
    return m;
}

TEST(RunLoopHeuristicsTest, DirectPromptNamesTimeZoneAndAccessMode)
{
    // The clock isn't passed to directPrompt, so the check for 2026 relies on the fixed time
    // reaching it another way. A date in March is far from the turn of the year, so 2026 holds in
    // whatever zone the machine uses.
    ManualClock clock(QDateTime(QDate(2026, 3, 9), QTime(14, 5, 30), Qt::UTC));
    // Read from the system instead of written out, as the prompt names the machine's own zone.
    const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    const QString prompt = RunLoopHeuristics::directPrompt(QStringLiteral("你是 Tamsel。"), Access::full);
    EXPECT_TRUE(prompt.startsWith(QStringLiteral("你是 Tamsel。\n本机当前时间为 ")));
    EXPECT_TRUE(prompt.contains(QStringLiteral("2026")));
    EXPECT_TRUE(prompt.contains(QStringLiteral("（") + zone + QStringLiteral("）。本机日期、星期和时间推算以此为准。\n当前权限模式是「完全访问」。")));
    EXPECT_TRUE(prompt.endsWith(QStringLiteral("」。本轮未提供执行工具时仅作文字回答，不假称已执行本地操作。\n用用户的语言回答最新问题，简单请求一两句答完。指代、续问和明确约束才参考历史。独立新问题直接切换话题，不附带上一题的建议。")));
    // An empty opening text is accepted, and each access mode puts its own label into the
    // sentence.
    EXPECT_TRUE(RunLoopHeuristics::directPrompt({}, Access::ask).contains(QStringLiteral("「请求批准」")));
    EXPECT_TRUE(RunLoopHeuristics::directPrompt({}, Access::scoped).contains(QStringLiteral("「帮我批准」")));
}

TEST(RunLoopHeuristicsTest, StandaloneGreetings)
{
    // The text of these three is a greeting by itself; the image, the differing request text and
    // the sender each spoil it alone.
    TurnMessage withImage = userMessage(QStringLiteral("你好"));
    withImage.imageCount = 1;
    TurnMessage withBlock = userMessage(QStringLiteral("你好"));
    withBlock.requestText = QStringLiteral("你好\n\n附加文本「a.txt」");
    TurnMessage fromAssistant = reply(QStringLiteral("你好"));
    struct Row {
        const char* name;
        std::optional<TurnMessage> message;
        bool expected;
    };
    // The whole message has to be the greeting once outer spaces and marks are gone: 晚安 ！ passes,
    // hello there doesn't. A waving hand counts alone but not after another greeting.
    const Row rows[] = {
        {"Hello!!", userMessage(QStringLiteral("Hello!!")), true},
        {"spaced 你好～", userMessage(QStringLiteral("  你好～ \n")), true},
        {"lone waving hand", userMessage(QStringLiteral("👋")), true},
        {"marks and spaces mixed", userMessage(QStringLiteral("晚安 ！ ")), true},
        {"hello there", userMessage(QStringLiteral("hello there")), false},
        {"hi and the emoji", userMessage(QStringLiteral("hi 👋")), false},
        {"thanks", userMessage(QStringLiteral("谢谢")), false},
        {"with an image", withImage, false},
        {"with appended text", withBlock, false},
        {"from the assistant", fromAssistant, false},
        {"absent", std::nullopt, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // An absent message becomes a null pointer, which must answer false instead of being read.
        EXPECT_EQ(RunLoopHeuristics::isStandaloneGreeting(row.message ? &*row.message : nullptr), row.expected);
    }
}

TEST(RunLoopHeuristicsTest, ReplyContextFollowsTheWeight)
{
    const TurnMessage greeting = userMessage(QStringLiteral("你好"));
    const TurnMessage preference = userMessage(QStringLiteral("以后的回答都用英文"));
    struct Row {
        const char* name;
        TurnMessages messages;
        TurnComplexity::Weight weight;
        bool chrome;
        ReplyContext expected;
    };
    // The first two rows differ only in the chrome flag, which outranks the complex weight for a
    // greeting. On a light turn, an earlier lasting preference turns on the second flag. A
    // restatement gets {true, true} only after a reply with text in it; as first message or after
    // an empty reply it gets the same context as a standard turn.
    const Row rows[] = {
        {"panel greeting, complex weight", {reply(QStringLiteral("早")), greeting}, TurnComplexity::complexTask,
         true, {true, false}},
        {"greeting outside the panel", {reply(QStringLiteral("早")), greeting}, TurnComplexity::complexTask,
         false, {false, true}},
        {"light turn", {greeting}, TurnComplexity::quickReply, false, {true, false}},
        {"light turn after a preference", {preference, reply(QStringLiteral("OK")), greeting},
         TurnComplexity::quickReply, false, {true, true}},
        {"restatement as first message", {userMessage(QStringLiteral("说简单点"))}, TurnComplexity::contextualReply,
         false, {false, true}},
        {"restatement after an empty reply", {reply({}), userMessage(QStringLiteral("说简单点"))},
         TurnComplexity::contextualReply, false, {false, true}},
        {"restatement after a reply", {reply(QStringLiteral("解释……")), userMessage(QStringLiteral("说简单点"))},
         TurnComplexity::contextualReply, false, {true, true}},
        {"standard", {userMessage(QStringLiteral("写首诗"))}, TurnComplexity::standard, false, {false, true}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RunLoopHeuristics::replyContext(row.messages, row.weight, row.chrome), row.expected);
    }
}

TEST(RunLoopHeuristicsTest, WebAddressesOfAText)
{
    struct Row {
        const char* name;
        QString text;
        QSet<QUrl> expected;
    };
    const QUrl page(QStringLiteral("https://example.com/a?b=1"));
    const Row rows[] = {
        {"https and mail", QStringLiteral("看看 https://example.com/a?b=1 或写信给 me@example.com"), {page}},
        {"same address twice", QStringLiteral("https://example.com/a?b=1，再看 https://example.com/a?b=1。"), {page}},
        {"http and www", QStringLiteral("打开 http://foo.org 和 www.bar.cn/x"),
         {QUrl(QStringLiteral("http://foo.org")), QUrl(QStringLiteral("http://www.bar.cn/x"))}},
        {"other scheme", QStringLiteral("ftp://files.example.com/a"), {}},
        {"Chinese brackets around", QStringLiteral("（https://example.com/a?b=1）"), {page}},
        {"no address", QStringLiteral("没有地址"), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RunLoopHeuristics::webURLs(row.text), row.expected);
    }
}

// The count includes the system message at index 0, so requestList(10) is that one and nine user
// messages. Tests then overwrite single places, which keeps the length exact.
QJsonArray requestList(int count)
{
    QJsonArray list;
    list.append(QJsonObject{{"role", "system"}, {"content", "sys"}});
    for (int i = 1; i < count; ++i)
        list.append(QJsonObject{{"role", "user"}, {"content", "u"}});
    return list;
}

QJsonObject toolOutput(const QString& content)
{
    return QJsonObject{{"role", "tool"}, {"tool_call_id", "call_1"}, {"content", content}};
}

TEST(RunLoopHeuristicsTest, FoldsOldLongToolOutputs)
{
    // These sit on both sides of the limit: 4501 characters are folded, 4500 are not. The
    // different last character shows that the true end of the text survives.
    const QString long4501 = QString(4500, u'x') + QStringLiteral("界");
    const QString long4500 = QString(4500, u'y');

    // With ten messages even a long output near the start stays whole, so the length of the list
    // matters as well as that of the output.
    QJsonArray ten = requestList(10);
    ten[1] = toolOutput(long4501);
    const QJsonArray tenBefore = ten;
    RunLoopHeuristics::compactStaleToolOutputs(ten);
    EXPECT_EQ(ten, tenBefore);

    // One message more and folding begins. Index 3 opens the last eight messages and stays, index
    // 2 lies just before them and is folded, and index 0 stays although it is the oldest.
    QJsonArray eleven = requestList(11);
    eleven[0] = toolOutput(long4501);
    eleven[2] = toolOutput(long4501);
    eleven[3] = toolOutput(long4501);
    RunLoopHeuristics::compactStaleToolOutputs(eleven);
    EXPECT_EQ(eleven[0].toObject().value("content").toString(), long4501);
    EXPECT_EQ(eleven[3].toObject().value("content").toString(), long4501);
    const QJsonObject folded = eleven[2].toObject();
    // The call id has to survive the fold, since it ties the output to the tool call it answers.
    EXPECT_EQ(folded.value("tool_call_id").toString(), QStringLiteral("call_1"));
    // The first 1800 and the last 1200 characters remain, the tail being 1199 x and 界. The notice
    // between them gives the original 4501, so 1501 characters are dropped.
    EXPECT_EQ(folded.value("content").toString(),
              QString(1800, u'x') + QStringLiteral("\n\n…[早期长输出已折叠，原始长度 4501 字符；如需最新完整内容请重新读取]…\n\n")
                  + QString(1199, u'x') + QStringLiteral("界"));

    // Folding again must change nothing. The folded text is a little over 3000 characters, well
    // below the limit, so no second notice is put into it.
    const QJsonArray again = eleven;
    RunLoopHeuristics::compactStaleToolOutputs(eleven);
    EXPECT_EQ(eleven, again);

    // All three places are old enough to fold, and each misses one other condition: the text is
    // exactly at the limit, the role isn't tool, or the content is an array instead of a string.
    QJsonArray twelve = requestList(12);
    twelve[1] = toolOutput(long4500);
    twelve[2] = QJsonObject{{"role", "assistant"}, {"content", long4501}};
    twelve[3] = QJsonObject{{"role", "tool"}, {"content", QJsonArray{long4501}}};
    const QJsonArray twelveBefore = twelve;
    RunLoopHeuristics::compactStaleToolOutputs(twelve);
    EXPECT_EQ(twelve, twelveBefore);
}

TEST(RunLoopHeuristicsTest, UnverifiedActionReplies)
{
    // What counts is how the reply begins, with leading spaces ignored. The same claim in a second
    // sentence isn't caught, and 已完成 alone names no action.
    const std::pair<const char*, bool> rows[] = {
        {"好的，我已经帮你打开了设置", true},
        {"  我目前没有辅助功能权限。", true},
        {"Tamsel已为你填写表单", true},
        {"已完成", false},
        {"这是设置页面。我已经帮你打开了它", false},
        {"我没有找到这个文件", false},
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(RunLoopHeuristics::unverifiedActionReply(QString::fromUtf8(text)), expected);
    }
}

// An error made from `depth` earlier failures, the innermost being `innermost`.
std::exception_ptr chain(int depth, std::exception_ptr innermost)
{
    std::exception_ptr current = innermost;
    for (int i = 0; i < depth; ++i) {
        try {
            try {
                std::rethrow_exception(current);
            } catch (...) {
                // throw_with_nested takes the exception being handled as the cause, so it has to
                // run inside this handler.
                std::throw_with_nested(std::runtime_error("wrapped"));
            }
        } catch (...) {
            // An exception thrown from a handler leaves that handler's own try, which is why a
            // second try surrounds it. The new outer error becomes the cause for the next pass;
            // with depth 0 the innermost error comes back unchanged.
            current = std::current_exception();
        }
    }
    return current;
}

TEST(RunLoopHeuristicsTest, FilePermissionDenialDownTheChain)
{
    const auto eacces = std::make_exception_ptr(FileError(QStringLiteral("open"), QStringLiteral("/x"), EACCES));
    const auto eperm = std::make_exception_ptr(std::system_error(EPERM, std::generic_category()));
    const auto enoent = std::make_exception_ptr(FileError(QStringLiteral("open"), QStringLiteral("/x"), ENOENT));
    struct Row {
        const char* name;
        std::exception_ptr error;
        bool expected;
    };
    // Carries the same code and has the plain error as its own cause, so it is a denial both in
    // itself and one level down.
    const auto denied = std::make_exception_ptr(
        FileAccessDenied(QStringLiteral("macOS 拒绝了文件访问：/x"), QStringLiteral("/x"), EACCES, eacces));
    // The search covers the error itself and four causes below it. chain(4, eacces) puts the
    // denial at the fourth cause and is found; chain(5, eacces) puts it one deeper and is not. A
    // null pointer counts as no denial.
    const Row rows[] = {
        {"EACCES itself", eacces, true},
        {"access denied", denied, true},
        {"access denied four levels down", chain(4, denied), true},
        {"EPERM system error", eperm, true},
        {"missing file", enoent, false},
        {"fourth underlying error", chain(4, eacces), true},
        {"fifth underlying error", chain(5, eacces), false},
        {"plain error", std::make_exception_ptr(std::runtime_error("x")), false},
        {"nothing", nullptr, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RunLoopHeuristics::filePermissionDenied(row.error), row.expected);
    }
}

TEST(RunLoopHeuristicsTest, DesktopToolsForTheTurn)
{
    const QUuid chat = json::newId();
    TaskRun desktopRun;
    desktopRun.conversation = chat;
    TaskRun::Operation readWindow;
    readWindow.detail = QStringLiteral("read_window_text");
    desktopRun.operations = {readWindow};
    // A copy that differs in the conversation alone, so its row fails only if runs of other chats
    // are counted.
    TaskRun elsewhere = desktopRun;
    elsewhere.conversation = json::newId();
    // Each line has 67 characters, so this makes 536,000. The log alone must not ask for desktop
    // tools, which leaves the words added at its end to decide.
    const QString log = QStringLiteral("2027-01-01 12:00:03.114 INFO [worker-7] request 5123 done in 38 ms\n").repeated(8000);
    struct Row {
        const char* name;
        TurnMessages recent;
        TaskRuns runs;
        bool expected;
    };
    // English words match in upper or lower case but not inside a longer word: windowsill, ocrs
    // and desktops2 don't count, while 9application does, as a digit in front is no obstacle. The
    // long word ends in apps and still fails, because letters run straight into it. 再来一次 names
    // nothing on the desktop, so the earlier run decides.
    const Row rows[] = {
        {"screenshot request", {userMessage(QStringLiteral("帮我截图"))}, {}, true},
        {"english screenshot", {userMessage(QStringLiteral("Take a Screenshot"))}, {}, true},
        {"mixed-script app name", {reply(QStringLiteral("已打开")), userMessage(QStringLiteral("打开 Finder 看看"))}, {}, true},
        {"windowsill", {userMessage(QStringLiteral("the windowsill is dusty"))}, {}, false},
        {"earlier desktop run", {userMessage(QStringLiteral("再来一次"))}, {desktopRun}, true},
        {"desktop run of another chat", {userMessage(QStringLiteral("再来一次"))}, {elsewhere}, false},
        {"a word in a long log", {userMessage(log + QStringLiteral("打开输入框"))}, {}, true},
        {"apps at the end of a long log", {userMessage(log + QStringLiteral("list my APPS"))}, {}, true},
        {"a long log of happy snapping", {userMessage(log + QStringLiteral("happy snapshots, ocrs, desktops2"))}, {}, false},
        {"application beside a digit", {userMessage(log + QStringLiteral("9application"))}, {}, true},
        {"a long log alone", {userMessage(log)}, {}, false},
        {"a long word", {userMessage(QString(200'000, QLatin1Char('a')) + QStringLiteral("pps"))}, {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RunLoopHeuristics::needsDesktopTools(row.recent, chat, row.runs), row.expected);
    }
}

}  // namespace
