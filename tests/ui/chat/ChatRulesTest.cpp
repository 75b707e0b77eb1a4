/*
 * Feeds hand-built conversations, runs, files and status words to the chat's rule functions and
 * compares the returned values, without opening a window. Each test makes its own data, so none
 * depends on another having run; two small helpers only build replies and code previews. The row
 * tests pass a history, a conversation and a context through fillChatRows and read the rows by
 * message position. The other rules are mostly checked from tables, whose row label or input is
 * printed when an expectation fails.
 */
#include "store/History.h"
#include "ui/chat/ChatLayout.h"
#include "ui/chat/ChatRowInputs.h"
#include "ui/chat/DeliveredFiles.h"
#include "ui/chat/TaskListRules.h"
#include "trace/TurnChangedFiles.h"
#include "ui/chat/WelcomeContent.h"

#include <gtest/gtest.h>

namespace {

TEST(ChatLayout, MarginsAndBubbleWidths)
{
    struct Row {
        double width, margin, content;
    };
    // Content is the width less both margins: 700 - 2 * 32.3 = 635.4. The margin stays at 12 for
    // 480 and for 100, grows by 9.5 between 600 and 700, and has reached 44 at 1000.
    const Row rows[] = {{480, 12, 456}, {700, 32.3, 635.4}, {1000, 44, 912}, {600, 22.8, 554.4}, {100, 12, 76}};
    for (const Row& row : rows) {
        EXPECT_NEAR(chatlayout::sideMargin(row.width), row.margin, 1e-9) << row.width;
        EXPECT_NEAR(chatlayout::contentWidth(row.width), row.content, 1e-9) << row.width;
    }
    // No single ratio gives these three: 172 is 86% of 200, 312 is 78% of 400, and 78% of 1000
    // would be 780 where 700 is expected.
    EXPECT_NEAR(chatlayout::bubbleWidth(200), 172, 1e-9);
    EXPECT_NEAR(chatlayout::bubbleWidth(400), 312, 1e-9);
    EXPECT_NEAR(chatlayout::bubbleWidth(1000), 700, 1e-9);
}

// The run id is only stored, not looked up, so a test can also make a reply whose run is in no
// history.
Message reply(const QUuid& run, const QString& text)
{
    Message message = Message::make(false, text);
    message.runID = run;
    return message;
}

TEST(ChatRowInputs, FillsEachRowByKey)
{
    History history;
    Conversation chat;
    chat.id = QUuid::createUuid();
    ::Run run = ::Run::make(chat.id, QStringLiteral("任务"), QStringLiteral("已完成"));
    run.finishedAt = Timestamp::now();
    history.runs = {run};
    Message ask = Message::make(true, QStringLiteral("做一下"));
    ask.runID = run.id;
    const Message first = reply(run.id, QStringLiteral("第一段"));
    const Message last = reply(run.id, QStringLiteral("第二段"));
    // This run id is fresh and never added to history.runs, which makes the fourth row the case of
    // a reply whose run can't be found.
    const Message orphan = reply(QUuid::createUuid(), QStringLiteral("没有记录"));
    chat.messages = {ask, first, last, orphan};
    SavedMessageVersion saved;
    saved.anchor = ask.id;
    // Two saved versions with the same anchor, the question. Together with the current one they
    // give the version count of 3 expected on the first row.
    chat.savedVersions = QList<SavedMessageVersion>{saved, saved};
    Conversation archivedGroup;
    archivedGroup.id = QUuid::createUuid();
    archivedGroup.title = QStringLiteral("旧群");
    archivedGroup.archived = true;
    Message created = Message::make(false, QStringLiteral("建好了"));
    created.extras().createdGroupID = archivedGroup.id;
    chat.messages.append(created);
    // The conversation is complete by now: the history takes a copy, so a message appended to chat
    // after this would be missing from it.
    history.conversations = {chat, archivedGroup};
    OutputFile file;
    file.id = QUuid::createUuid();
    file.conversation = chat.id;
    // Ties the file to the second reply, so it has to turn up among the outputs of row 2.
    file.messageID = last.id;
    file.url = StoredUrl::fromLocalPath(QStringLiteral("/tmp/a.txt"));
    history.files = {file};

    ChatRowContext context;
    context.width = 554.4;
    // The two keys differ: the resumable task is named by a reply's id and reaches one row, while
    // the reviewer is filed under the run's id and so also reaches the first reply of that run.
    context.resumableTaskReplyID = last.id;
    context.activeCrossReviews.insert(run.id, QStringLiteral("审查模型"));
    const QList<ChatRowInputs> rows = fillChatRows(history, chat, context);
    // Rows come one for each message in message order: question, first reply, last reply, orphan,
    // created group. The check must stop the test, as the lines below index up to 4.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0].versionCount, 3);
    EXPECT_FALSE(rows[0].isTurnEnd) << "a user message with a run id is never a turn end";
    EXPECT_FALSE(rows[1].isTurnEnd);
    EXPECT_TRUE(rows[2].isTurnEnd) << "only the last reply of the run";
    ASSERT_TRUE(rows[2].turn);
    EXPECT_EQ(rows[2].turn->id, run.id);
    EXPECT_EQ(rows[2].outputs, QList<OutputFile>{file});
    EXPECT_TRUE(rows[2].resumable);
    EXPECT_EQ(rows[1].activeReviewer, QStringLiteral("审查模型"));
    EXPECT_FALSE(rows[3].turn) << "a run that is gone gives no turn";
    EXPECT_FALSE(rows[4].createdGroupTitle) << "an archived group has no title";

    ChatRowContext wider = context;
    // Only the width differs from the first fill, 554.65 against 554.4, so the inequality can come
    // from nothing else. The refill with the old context then shows that equal inputs do compare
    // equal.
    wider.width += 0.25;
    EXPECT_FALSE(fillChatRows(history, chat, wider)[1] == rows[1]) << "a fraction of a point redraws the row";
    EXPECT_TRUE(fillChatRows(history, chat, context)[1] == rows[1]);
}

// The turn's last reply carries its verification: the run's newest finished
// command, or the scope's manual test run when that is not older.
TEST(ChatRowInputs, LastReplyCarriesTheTurnsVerification)
{
    Conversation chat;
    chat.id = QUuid::createUuid();
    ::Run run = ::Run::make(chat.id, QStringLiteral("任务"), QStringLiteral("已完成"));
    ChatOperation make = ChatOperation::shell(QStringLiteral("make"), QStringLiteral("执行命令"));
    // The start times decide which check is newest: the run's own command starts at 10, the manual
    // test below at 11.
    make.started = Timestamp{10};
    make.exitCode = 0;
    make.state = ChatOperation::State::applied;
    run.operations = QList<ChatOperation>{make};
    Message ask = Message::make(true, QStringLiteral("构建"));
    ask.runID = run.id;
    Message answer = Message::make(false, QStringLiteral("好了"));
    answer.runID = run.id;
    chat.messages = {ask, answer};
    History history;
    history.runs = {run};
    history.conversations = {chat};

    // With an empty context there is no manual check, so the verification has to come from the
    // run's own operation.
    const QList<ChatRowInputs> rows = fillChatRows(history, chat, ChatRowContext{});
    EXPECT_FALSE(rows[0].verification());
    ASSERT_TRUE(rows[1].verification());
    EXPECT_EQ(rows[1].verification()->summary(), QStringLiteral("命令执行成功"));

    ChatOperation manual = ChatOperation::shell(QStringLiteral("python3 -m unittest"), QStringLiteral("运行测试"));
    manual.started = Timestamp{11};
    manual.exitCode = 1;
    manual.state = ChatOperation::State::failed;
    ChatRowContext context;
    // Manual checks reach the rows through the context, filed under the run's id. History and
    // conversation stay as they were, so the changed verification and the unequal row below come
    // from this entry alone.
    context.runChecks.insert(run.id, StudioRunChecks{manual, std::nullopt});
    const QList<ChatRowInputs> tested = fillChatRows(history, chat, context);
    ASSERT_TRUE(tested[1].verification());
    EXPECT_EQ(tested[1].verification()->id(), manual.id);
    EXPECT_EQ(tested[1].verification()->summary(), QStringLiteral("测试未通过"));
    EXPECT_FALSE(tested[1] == rows[1]) << "a new manual result redraws the row";
}

TEST(ChatRowInputs, SpeakersComeFromTheGroupOrFromAllRoles)
{
    const QUuid member = QUuid::createUuid();
    const GPTProfile profile{member, QStringLiteral("设计师"), {}, {}, {}};
    Conversation chat;
    chat.id = QUuid::createUuid();
    Message spoken = Message::make(false, QStringLiteral("好"));
    spoken.extras().speakerID = member;
    chat.messages = {spoken};
    History history;
    ChatRowContext context;
    // The role list keeps the profile through both fills. When the speaker is gone in the second
    // one, that is because the group's members were searched instead.
    context.roles = {profile};
    EXPECT_EQ(fillChatRows(history, chat, context)[0].speaker, profile);
    // An empty member list still makes the conversation a group; leaving the field unset, as
    // above, does not.
    chat.groupMembers = QList<GPTProfile>{};
    const ChatRowInputs grouped = fillChatRows(history, chat, context)[0];
    EXPECT_TRUE(grouped.grouped);
    EXPECT_FALSE(grouped.speaker) << "in a group only the members are searched";
}

OperationCodePreview preview(const QString& path, qint64 added)
{
    OperationCodePreview p;
    // Takes what follows the last slash: "/tmp/work/a.txt" gives "a.txt".
    p.fileName = path.section(u'/', -1);
    p.filePath = path;
    p.addedLines = added;
    return p;
}

TEST(DeliveredFiles, ListsWhatTheChangedFilesCardDoesNotShow)
{
    ChatOperation write;
    write.id = QUuid::createUuid();
    write.codePreview = preview(QStringLiteral("/tmp/work/表.XLSX"), 1);
    write.state = ChatOperation::State::applied;
    ChatOperation edit;
    edit.id = QUuid::createUuid();
    edit.codePreview = preview(QStringLiteral("/tmp/work/a.txt"), 2);
    edit.state = ChatOperation::State::applied;
    // A second edit of the same path under its own id. Three operations therefore make two changed
    // files, and a.txt counts 2 + 2 = 4 added lines.
    ChatOperation again = edit;
    again.id = QUuid::createUuid();
    const QList<TurnChangedFile> changed = turnchangedfiles::from({write, edit, again}, std::nullopt);
    ASSERT_EQ(changed.size(), 2);
    // Index 1 is a.txt because the files stand in the order of their first operation, and the
    // spreadsheet was written first.
    EXPECT_EQ(changed[1].added, 4) << "counts add up per file";

    auto output = [](const QString& path, bool inherited) {
        OutputFile file;
        file.id = QUuid::createUuid();
        file.url = StoredUrl::fromLocalPath(path);
        if (inherited)
            file.inheritedDelivery = true;
        return file;
    };
    struct Row {
        const char* name;
        OutputFile file;
        bool listed;
    };
    // The first and third rows share one path and differ only in the inherited mark, which alone
    // turns the answer. The spreadsheet is in the changed files too, yet stays listed, and its
    // upper-case ending must not matter.
    const Row rows[] = {
        {"repeats a changed file", output(QStringLiteral("/tmp/work/a.txt"), false), false},
        {"spreadsheet in capitals is always listed", output(QStringLiteral("/tmp/work/表.XLSX"), false), true},
        {"inherited delivery is listed", output(QStringLiteral("/tmp/work/a.txt"), true), true},
        {"another file", output(QStringLiteral("/tmp/work/b.txt"), false), true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(listedDeliveries({row.file}, changed).size(), row.listed ? 1 : 0) << row.name;
    EXPECT_EQ(listedDeliveries({rows[0].file}, {}).size(), 1) << "without changed files every output is listed";
}

TEST(TaskListRules, FiltersHeadingsAndButtons)
{
    struct Row {
        QString status;
        bool active, done, accent;
        QString button;
    };
    // The columns are independent. Waiting for authorization is accented but neither active nor
    // done, waiting for a takeover is active without accent, and stopped, failed and refused runs
    // match the filter for all records only.
    const Row rows[] = {
        {"运行中", true, false, false, "查看对话"}, {"待批准", true, false, true, "去批准"},
        {"等你接管", true, false, false, "查看对话"}, {"已完成", false, true, false, "查看对话"},
        {"等待授权", false, false, true, "去授权"},  {"已停止", false, false, false, "查看对话"},
        {"失败", false, false, false, "查看对话"},   {"已拒绝", false, false, false, "查看对话"},
    };
    for (const Row& row : rows) {
        EXPECT_TRUE(tasklist::matches(TaskHistoryFilter::all, row.status)) << row.status.toStdString();
        EXPECT_EQ(tasklist::matches(TaskHistoryFilter::active, row.status), row.active) << row.status.toStdString();
        EXPECT_EQ(tasklist::matches(TaskHistoryFilter::done, row.status), row.done) << row.status.toStdString();
        EXPECT_EQ(tasklist::accentStatus(row.status), row.accent) << row.status.toStdString();
        EXPECT_EQ(tasklist::buttonTitle(row.status), row.button) << row.status.toStdString();
    }
    EXPECT_EQ(tasklist::heading(TaskHistoryFilter::all), QStringLiteral("全部记录"));
    EXPECT_EQ(tasklist::heading(TaskHistoryFilter::active), QStringLiteral("进行中"));
    EXPECT_EQ(tasklist::heading(TaskHistoryFilter::done), QStringLiteral("已完成"));
    const QUuid chat = QUuid::createUuid();
    // Done runs stand on both sides of a running one, so the filter has to skip the middle and
    // return a and c.
    const QList<::Run> stored = {::Run::make(chat, "a", "已完成"), ::Run::make(chat, "b", "运行中"), ::Run::make(chat, "c", "已完成")};
    const QList<::Run> done = tasklist::runs(stored, TaskHistoryFilter::done);
    ASSERT_EQ(done.size(), 2);
    EXPECT_EQ(done[0].title, QStringLiteral("a")) << "stored order is kept";
}

TEST(WelcomeContent, TitleFitsTheConversation)
{
    Conversation group;
    // Set but empty: the welcome content must treat this as a group and give a member list, even
    // one without names.
    group.groupMembers = QList<GPTProfile>{};
    Conversation assistant;
    assistant.assistantProfile = GPTProfile{QUuid::createUuid(), QStringLiteral("翻译官"), QString(), QString(), std::nullopt};
    Conversation plain;
    struct Row {
        const char* name;
        const Conversation* chat;
        std::optional<QString> project;
        bool themed, chosen;
        QString title;
        bool members, summary, button;
    };
    // Rows that meet several conditions fix their precedence: the project row is themed as well,
    // yet shows the project's name and not the skin's greeting. The assistant's empty texts must
    // give no summary at all, rather than an empty one.
    const Row rows[] = {
        {"nothing selected", nullptr, std::nullopt, false, false, "今天要处理什么？", false, false, true},
        {"empty group", &group, std::nullopt, false, true, "给群成员分配任务", true, false, false},
        {"assistant without summary", &assistant, std::nullopt, false, true, "翻译官", false, false, false},
        {"project", &plain, QStringLiteral("Tamsel 客户端"), true, true, "Tamsel 客户端", false, false, false},
        {"themed skin", &plain, std::nullopt, true, true, "今天，向哪片海域出发？", false, false, false},
    };
    for (const Row& row : rows) {
        const WelcomeContent content = WelcomeContent::make(row.chat, row.project, row.themed, row.chosen);
        EXPECT_EQ(content.title, row.title) << row.name;
        EXPECT_EQ(content.memberNames.has_value(), row.members) << row.name;
        EXPECT_EQ(content.summary.has_value(), row.summary) << row.name;
        EXPECT_EQ(content.connectButton, row.button) << row.name;
    }
}

}  // namespace
