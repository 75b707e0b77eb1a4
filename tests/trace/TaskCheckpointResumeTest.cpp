#include "trace/TaskRun.h"

#include "trace/ChatOperation.h"

#include "base/Json.h"

#include <gtest/gtest.h>

namespace {

using Kind = TaskCheckpoint::Kind;
using Outcome = TaskCheckpoint::Outcome;

const QUuid chat = json::newId();

TurnMessage user(const QString& text)
{
    TurnMessage m;
    m.id = json::newId();
    m.fromUser = true;
    m.text = text;
    m.editableText = text;
    return m;
}

TurnMessage replyOf(const TaskRun& run)
{
    TurnMessage m;
    m.id = json::newId();
    m.text = QStringLiteral("……");
    m.editableText = m.text;
    m.runID = run.id;
    return m;
}

TaskRun runFor(const TurnMessage& request, const QString& status = QStringLiteral("失败"))
{
    TaskRun run;
    run.id = json::newId();
    run.conversation = chat;
    run.status = status;
    run.requestID = request.id;
    return run;
}

TaskRun::Operation shellOperation(const QString& detail, bool targetShown = true)
{
    TaskRun::Operation operation;
    operation.isShell = true;
    operation.detail = detail;
    operation.shellTargetShown = targetShown;
    return operation;
}

InterruptedFileDraft draft()
{
    return *InterruptedFileDraft::fromRow({QStringLiteral("interrupted"),
                                           OperationCodePreview::makeWrite("a.html", QStringLiteral("a.html"), "<p>"),
                                           QStringLiteral("save_text"), {}});
}

TEST(TaskCheckpointResumeTest, ContinuationsAndProgressQuestions)
{
    const std::pair<const char*, bool> continuations[] = {
        {"继续", true},           {" 请继续上次的任务", true}, {"帮我接着做", true},
        {"从上次停下的地方开始", true}, {"继续，把测试也跑了", true}, {"CONTINUE", true},
        {"Resume the task", true}, {"继续吧", false},          {"不用继续", false},
        {"接着", false},           {"continued", false},       {"继续?", false},
        {"继续？", true},
    };
    for (const auto& [text, expected] : continuations) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TaskCheckpoint::isContinuation(QString::fromUtf8(text)), expected);
    }
    const std::pair<const char*, bool> queries[] = {
        {"上次做到哪了？", true},
        {"  /PROGRESS! ", true},
        {"查看任务进展。", true},
        {"上次做到哪了吗", false},
        {"查看任务进度。谢谢", false},
    };
    for (const auto& [text, expected] : queries) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TaskCheckpoint::isQuery(QString::fromUtf8(text)), expected);
    }
}

TEST(TaskCheckpointResumeTest, FindsTheRunAContinuationResumes)
{
    const TurnMessage task = user(QStringLiteral("帮我改 index.html"));
    TaskRun taskRun = runFor(task);
    TaskCheckpoint::start(taskRun.checkpoints, Kind::edit);
    const TurnMessage resume = user(QStringLiteral("继续"));
    const TurnMessages messages{task, replyOf(taskRun), resume};

    EXPECT_EQ(TaskCheckpoint::previous(messages, chat, std::nullopt, {taskRun})->id, taskRun.id);

    TaskRun bare = taskRun;
    bare.checkpoints.clear();
    EXPECT_EQ(TaskCheckpoint::previous(messages, chat, std::nullopt, {bare}), std::nullopt);

    struct Row {
        const char* name;
        TaskRun run;
    };
    TaskRun otherChat = taskRun;
    otherChat.conversation = json::newId();
    TaskRun olderVersion = taskRun;
    olderVersion.requestVersion = 2;
    TaskRun query = taskRun;
    query.statusQuery = true;
    const Row never[] = {{"other conversation", otherChat}, {"older version", olderVersion}, {"status query", query}};
    for (const auto& row : never) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TaskCheckpoint::previous(messages, chat, std::nullopt, {row.run}), std::nullopt);
    }
    EXPECT_EQ(TaskCheckpoint::previous(messages, chat, taskRun.id, {taskRun}), std::nullopt);
}

TEST(TaskCheckpointResumeTest, PassesOverProgressQuestionsOnly)
{
    const TurnMessage task = user(QStringLiteral("部署项目"));
    TaskRun taskRun = runFor(task);
    TaskCheckpoint::start(taskRun.checkpoints, Kind::deploy);
    const TurnMessages withQuery{task, replyOf(taskRun), user(QStringLiteral("上次做到哪了？")),
                                 user(QStringLiteral("继续"))};
    EXPECT_EQ(TaskCheckpoint::previous(withQuery, chat, std::nullopt, {taskRun})->id, taskRun.id);
    const TurnMessages withOther{task, replyOf(taskRun), user(QStringLiteral("今天天气如何")),
                                 user(QStringLiteral("继续"))};
    EXPECT_EQ(TaskCheckpoint::previous(withOther, chat, std::nullopt, {taskRun}), std::nullopt);
}

TEST(TaskCheckpointResumeTest, SkipsAContinueThatDiedAtTheGateway)
{
    const TurnMessage task = user(QStringLiteral("写一个脚本"));
    TaskRun taskRun = runFor(task);
    TaskCheckpoint::start(taskRun.checkpoints, Kind::write);
    const TurnMessage firstContinue = user(QStringLiteral("继续"));
    TaskRun gatewayRun = runFor(firstContinue);
    gatewayRun.steps = {QStringLiteral("模型服务暂时不可用（HTTP 503）。")};
    const TurnMessage secondContinue = user(QStringLiteral("继续"));

    const auto conversation = [&](const TurnMessage& first, bool interrupted) {
        TurnMessage gatewayReply = replyOf(gatewayRun);
        gatewayReply.interrupted = interrupted;
        return TurnMessages{task, replyOf(taskRun), first, gatewayReply, secondContinue};
    };
    const TaskRuns runs{taskRun, gatewayRun};
    EXPECT_EQ(TaskCheckpoint::previous(conversation(firstContinue, false), chat, std::nullopt, runs)->id, taskRun.id);

    TurnMessage withImage = firstContinue;
    withImage.imageCount = 1;
    EXPECT_EQ(TaskCheckpoint::previous(conversation(withImage, false), chat, std::nullopt, runs), std::nullopt);
    EXPECT_EQ(TaskCheckpoint::previous(conversation(firstContinue, true), chat, std::nullopt, runs), std::nullopt);
}

TEST(TaskCheckpointResumeTest, ResumesARunWithADraftOrGatewayReceipts)
{
    const TurnMessage task = user(QStringLiteral("做一个页面"));
    TaskRun withDraft = runFor(task);
    withDraft.unfinishedFile = draft();
    const TurnMessages messages{task, replyOf(withDraft), user(QStringLiteral("继续"))};
    EXPECT_EQ(TaskCheckpoint::previous(messages, chat, std::nullopt, {withDraft})->id, withDraft.id);

    TaskRun withReceipts = runFor(task);
    withReceipts.failedGatewayStatus = 502;
    withReceipts.operations = {shellOperation(QStringLiteral("ls"))};
    withReceipts.steps = {QStringLiteral("命令退出码 0")};
    EXPECT_EQ(TaskCheckpoint::previous(messages, chat, std::nullopt, {withReceipts})->id, withReceipts.id);

    // A draft alone is only offered when the newest message asks to continue.
    const TurnMessages asked{task, replyOf(withDraft), user(QStringLiteral("还有别的吗"))};
    EXPECT_EQ(TaskCheckpoint::previous(asked, chat, std::nullopt, {withDraft}), std::nullopt);
}

TEST(TaskCheckpointResumeTest, UnfinishedDraftOfAConversation)
{
    const TurnMessage task = user(QStringLiteral("做一个页面"));
    TaskRun withDraft = runFor(task);
    withDraft.unfinishedFile = draft();
    const TurnMessage again = user(QStringLiteral("继续"));
    TaskRun emptyFailure = runFor(again);

    const TurnMessage draftReply = replyOf(withDraft);
    const TurnMessages messages{task, draftReply, again, replyOf(emptyFailure), user(QStringLiteral("继续"))};
    const auto found = TaskCheckpoint::unfinishedDraft(messages, chat, std::nullopt, {withDraft, emptyFailure});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->reply.id, draftReply.id);
    EXPECT_EQ(found->run.id, withDraft.id);

    TurnMessage interruptedReply = draftReply;
    interruptedReply.interrupted = true;
    EXPECT_EQ(TaskCheckpoint::unfinishedDraft({task, interruptedReply}, chat, std::nullopt, {withDraft}), std::nullopt);

    TurnMessage attached = again;
    attached.requestText = QStringLiteral("继续\n\n附加文本「a.txt」");
    EXPECT_EQ(TaskCheckpoint::unfinishedDraft({task, draftReply, attached, replyOf(emptyFailure)}, chat, std::nullopt,
                                              {withDraft, emptyFailure}),
              std::nullopt);
    EXPECT_EQ(TaskCheckpoint::unfinishedDraft({task, draftReply}, chat, withDraft.id, {withDraft}), std::nullopt);
}

TEST(TaskCheckpointResumeTest, ReportOfARun)
{
    TaskRun run = runFor(user(QStringLiteral("x")));
    for (auto [kind, outcome] : {std::pair{Kind::edit, Outcome::succeeded}, {Kind::test, Outcome::failed},
                                 {Kind::deploy, Outcome::awaiting}}) {
        const QUuid id = TaskCheckpoint::start(run.checkpoints, kind);
        TaskCheckpoint::finish(run.checkpoints, id, outcome);
    }
    EXPECT_EQ(TaskCheckpoint::report(run), QStringLiteral("上次任务状态为「失败」。以下是最近记录的工程操作。\n"
                                                          "· 编辑文件 · 已取得成功回执\n"
                                                          "· 运行项目测试 · 未成功\n"
                                                          "· 运行部署脚本 · 没有取得结果\n"
                                                          "部署脚本的记录不代表线上服务已经可用。"));

    TaskRun fifteen = runFor(user(QStringLiteral("x")), QStringLiteral("已停止"));
    for (int i = 0; i < 15; ++i)
        TaskCheckpoint::start(fifteen.checkpoints, i == 1 ? Kind::deploy : i == 3 ? Kind::savedCommand : Kind::build);
    TaskCheckpoint::finish(fifteen.checkpoints, fifteen.checkpoints[3].id, Outcome::declined);
    const QStringList lines = TaskCheckpoint::report(fifteen).split(u'\n');
    ASSERT_EQ(lines.size(), 14);
    EXPECT_EQ(lines[1], QStringLiteral("· 运行已保存的命令 · 用户未授权"));
    EXPECT_EQ(lines[13], QStringLiteral("部署脚本的记录不代表线上服务已经可用。"));

    EXPECT_EQ(TaskCheckpoint::report(runFor(user(QStringLiteral("x")), QStringLiteral("已完成"))),
              QStringLiteral("上次任务状态为「已完成」。以下是最近记录的工程操作。"));
}

TEST(TaskCheckpointGatewayTest, GatewayFailureOfARun)
{
    struct Row {
        const char* name;
        QString status;
        std::optional<qint64> failedStatus;
        QStringList steps;
        bool expected;
    };
    const Row rows[] = {
        {"stopped with 502", QStringLiteral("已停止"), 502, {}, false},
        {"failed with 500", QStringLiteral("失败"), 500, {}, false},
        {"failed with 524", QStringLiteral("失败"), 524, {}, true},
        {"503 message step", QStringLiteral("失败"), std::nullopt, {QStringLiteral("模型服务暂时不可用（HTTP 503）。")}, true},
        {"503 message with more lines", QStringLiteral("失败"), std::nullopt,
         {QStringLiteral("x"), QStringLiteral("\n模型服务暂时不可用（HTTP 503）。\n详情")}, true},
        {"plain 502 step", QStringLiteral("失败"), std::nullopt, {QStringLiteral("接口请求失败（HTTP 502）。")}, true},
        {"plain 504 step", QStringLiteral("失败"), std::nullopt, {QStringLiteral("接口请求失败（HTTP 504）。")}, false},
        {"no steps", QStringLiteral("失败"), std::nullopt, {}, false},
        {"empty step", QStringLiteral("失败"), std::nullopt, {QStringLiteral("\n\n")}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TaskRun run;
        run.status = row.status;
        run.failedGatewayStatus = row.failedStatus;
        run.steps = row.steps;
        EXPECT_EQ(TaskCheckpoint::isGatewayFailure(run), row.expected);
    }
}

TEST(TaskCheckpointGatewayTest, ShellReceiptsOfAGatewayFailure)
{
    const auto failed = [](QList<TaskRun::Operation> operations, QStringList steps) {
        TaskRun run;
        run.status = QStringLiteral("失败");
        run.failedGatewayStatus = 502;
        run.operations = operations;
        run.steps = steps;
        return run;
    };
    QList<TaskRun::Operation> fourteen;
    QStringList codes;
    for (int i = 1; i <= 14; ++i) {
        fourteen.append(shellOperation(QStringLiteral("make")));
        codes.append(QStringLiteral("命令退出码 %1").arg(i));
    }
    const QStringList lines = TaskCheckpoint::gatewayShellReceipts(failed(fourteen, codes));
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines.first(), QStringLiteral("· 执行终端命令 · 退出码 3"));
    EXPECT_EQ(lines.last(), QStringLiteral("· 执行终端命令 · 退出码 14"));

    EXPECT_TRUE(TaskCheckpoint::gatewayShellReceipts(failed(fourteen.mid(0, 2), codes.mid(0, 3))).isEmpty());
    EXPECT_TRUE(TaskCheckpoint::gatewayShellReceipts(
                    failed({shellOperation("ls")}, {QStringLiteral("命令退出码 "), QStringLiteral("命令退出码 abc")}))
                    .isEmpty());
    EXPECT_EQ(TaskCheckpoint::gatewayShellReceipts(failed({shellOperation("ls")}, {QStringLiteral("命令退出码 -1")})),
              QStringList{QStringLiteral("· 执行终端命令 · 退出码 -1")});

    struct Row {
        const char* name;
        QList<TaskRun::Operation> operations;
        QString expected;
    };
    const QString plain = QStringLiteral("· 执行终端命令 · 退出码 0");
    const Row rows[] = {
        {"mkdir on the desktop", {shellOperation(QStringLiteral("mkdir -p ~/Desktop/demo && echo ok"))},
         QStringLiteral("· 创建目录 · 目标 ~/Desktop/demo · 退出码 0。继续前请先核对该目录和现有文件。")},
        {"mkdir of a parent", {shellOperation(QStringLiteral("mkdir ../demo"))}, plain},
        {"49-character name", {shellOperation(QStringLiteral("mkdir ") + QString(49, u'a'))}, plain},
        {"hidden target", {shellOperation(QStringLiteral("mkdir demo"), false)}, plain},
        {"second shell operation",
         {shellOperation(QStringLiteral("mkdir demo")), shellOperation(QStringLiteral("ls"))}, plain},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TaskCheckpoint::gatewayShellReceipts(failed(row.operations, {QStringLiteral("命令退出码 0")})),
                  QStringList{row.expected});
    }

    TaskRun notGateway = failed({shellOperation("ls")}, {QStringLiteral("命令退出码 0")});
    notGateway.failedGatewayStatus = 401;
    EXPECT_TRUE(TaskCheckpoint::gatewayShellReceipts(notGateway).isEmpty());
}

TEST(TaskCheckpointGatewayTest, OperationsReadFromTheStoredRecord)
{
    const QUuid speaker = json::newId();
    const QJsonObject stored{{"id", json::idString(json::newId())}, {"title", "运行本机命令"}, {"icon", "terminal"},
                             {"detail", "mkdir demo"}, {"isShell", true}, {"speakerID", json::idString(speaker)},
                             {"state", "interrupted"}, {"draftToolName", "save_text"},
                             {"codePreview", OperationCodePreview::makeWrite("a.html", QStringLiteral("a.html"), "<p>").toJson()}};
    const auto operation = TaskRun::Operation::fromStoredJson(stored, [](const QString& d) { return d == u"mkdir demo"; });
    EXPECT_TRUE(operation.isShell);
    EXPECT_TRUE(operation.shellTargetShown);
    EXPECT_EQ(operation.speakerID, speaker);
    EXPECT_EQ(InterruptedFileDraft::fromRow(operation.draftRow)->tool, QStringLiteral("save_text"));

    const auto mkdir = TaskRun::Operation::from(
        ChatOperation::shell(QStringLiteral("mkdir -p ~/Desktop/demo && echo ok"), QStringLiteral("运行本机命令")));
    EXPECT_TRUE(mkdir.isShell);
    EXPECT_TRUE(mkdir.shellTargetShown);
    ChatOperation secretRecord;
    secretRecord.isShell = true;
    secretRecord.detail = QStringLiteral("export API_TOKEN=ghp_abcdefghijklmnopqrstuvwxyz0123456789");
    EXPECT_FALSE(TaskRun::Operation::from(secretRecord).shellTargetShown);

    TaskRun run;
    run.status = QStringLiteral("失败");
    run.streamInterrupted = true;
    run.operations = {operation};
    EXPECT_EQ(run.draftToResume()->preview.content, QStringLiteral("<p>"));
    run.status = QStringLiteral("已完成");
    EXPECT_EQ(run.draftToResume(), std::nullopt);
}

}  // namespace
