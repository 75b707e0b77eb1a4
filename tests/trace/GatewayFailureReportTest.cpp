#include "trace/GatewayFailureReport.h"

#include "base/Json.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

const QString gatewayMessage = QStringLiteral("模型网关未能从上游取得有效响应（HTTP 502）。");

TaskRun::Operation operation(bool shell, std::optional<QUuid> speaker = std::nullopt)
{
    TaskRun::Operation op;
    op.isShell = shell;
    op.detail = shell ? QStringLiteral("make") : QStringLiteral("read_text_file a.txt");
    op.speakerID = speaker;
    return op;
}

TEST(GatewayFailureReportTest, TellsWhatTheRunHadDone)
{
    TaskRun shellLast;
    shellLast.operations = {operation(false), operation(true)};
    shellLast.steps = {QStringLiteral("命令退出码 2")};
    EXPECT_EQ(GatewayFailureReport::text(gatewayMessage, &shellLast, std::nullopt),
              gatewayMessage + QStringLiteral("\n上一条终端命令已执行（退出码 2）。\n本轮还没有已确认写入的交付文件。"));

    TaskRun toolLast;
    toolLast.operations = {operation(true), operation(false)};
    toolLast.steps = {QStringLiteral("命令退出码 0")};
    EXPECT_EQ(GatewayFailureReport::text(gatewayMessage, &toolLast, QStringLiteral("本轮已保存 a.html。")),
              gatewayMessage + QStringLiteral("\n中断发生在等待模型继续回复时，已执行的操作可在过程记录中查看。\n本轮已保存 a.html。"));

    TaskRun idle;
    EXPECT_EQ(GatewayFailureReport::text(gatewayMessage, &idle, std::nullopt), gatewayMessage);
    EXPECT_EQ(GatewayFailureReport::text(gatewayMessage, nullptr, QStringLiteral("x")), gatewayMessage);
}

TEST(GatewayFailureReportTest, CountsTheOperationsOfTheSpeaker)
{
    const QUuid role = json::newId();
    const QUuid other = json::newId();
    QList<TaskRun::Operation> operations;
    for (int i = 0; i < 3; ++i)
        operations.append(operation(true, role));
    for (int i = 0; i < 5; ++i)
        operations.append(operation(false, other));
    operations.append(operation(false));
    EXPECT_EQ(GatewayFailureReport::operationsOf(operations, role), 3);
    EXPECT_EQ(GatewayFailureReport::operationsOf(operations, std::nullopt), 1);
    EXPECT_EQ(GatewayFailureReport::operationsOf({}, role), 0);
}

TEST(GatewayFailureReportTest, NamesTheSavedFilesThatStillExist)
{
    QTemporaryDir dir;
    const QUuid chat = json::newId();
    const QUuid run = json::newId();
    const QString kept = dir.filePath(QStringLiteral("报告.html"));
    const QString deleted = dir.filePath(QStringLiteral("gone.css"));
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    const QList<DeliveredFile> files{
        {chat, run, kept},
        {chat, run, deleted},
        {chat, run, dir.filePath(QStringLiteral("folder"))},
        {chat, json::newId(), kept},
        {json::newId(), run, kept},
        {chat, run, kept},
    };
    EXPECT_EQ(GatewayFailureReport::savedFilesAfterInterruption(files, chat, run),
              QStringLiteral("本轮已保存 报告.html、报告.html。"));
    EXPECT_EQ(GatewayFailureReport::savedFilesAfterInterruption({{chat, run, deleted}}, chat, run), std::nullopt);
}

}  // namespace
