#include "trace/ExecutionReceipts.h"

#include <gtest/gtest.h>

#include <QJsonArray>

namespace {

using Action = ExecutionReceipts::Action;

// Paths resolve against the directory; the project folder /p tests with "npm test"
// and builds with "/usr/bin/make all".
ExecutionReceipts::Resolvers resolvers()
{
    ExecutionReceipts::Resolvers r;
    r.filePath = [](const QJsonObject& arguments, const std::optional<QString>& directory) -> std::optional<QString> {
        const QString path = arguments.value("path").toString();
        if (path.isEmpty() || path.contains(QStringLiteral("..")))
            return std::nullopt;
        return path.startsWith(u'/') ? path : directory.value_or(QStringLiteral("/w")) + u'/' + path;
    };
    r.commandFolder = [](const std::optional<QString>& cwd,
                         const std::optional<QString>& directory) -> std::optional<QString> {
        if (cwd && *cwd == u"/forbidden")
            return std::nullopt;
        return cwd ? cwd : directory;
    };
    r.projectCommands = [](const QString& folder, const QString& action) -> std::optional<ExecutionReceipts::ProjectCommands> {
        if (folder != u"/p")
            return std::nullopt;
        if (action == u"test_project")
            return ExecutionReceipts::ProjectCommands{QStringLiteral("/usr/bin/npm"), {{"test"}}};
        return ExecutionReceipts::ProjectCommands{QStringLiteral("/usr/bin/make"), {{"all"}}};
    };
    return r;
}

std::optional<Action> shell(const QJsonObject& arguments)
{
    return ExecutionReceipts::projectCheck(arguments, QStringLiteral("/p"), resolvers());
}

TEST(ExecutionReceiptsTest, ActionsOfToolCalls)
{
    const auto r = resolvers();
    const std::optional<QString> dir = QStringLiteral("/w");

    const auto deletion = ExecutionReceipts::action("edit_text_file", {{"path", "a.txt"}, {"old_text", "x"}, {"new_text", ""}}, dir, r);
    ASSERT_TRUE(deletion);
    EXPECT_EQ(deletion->kind, Action::Case::edit);
    EXPECT_EQ(deletion->path, QStringLiteral("/w/a.txt"));
    EXPECT_EQ(deletion->deletedText, QStringLiteral("x"));
    EXPECT_EQ(deletion->label(), QStringLiteral("修改 /w/a.txt"));

    const auto replacement = ExecutionReceipts::action("edit_text_file", {{"path", "a.txt"}, {"old_text", "x"}, {"new_text", "y"}, {"replace_all", true}}, dir, r);
    EXPECT_EQ(replacement->deletedText, std::nullopt);
    EXPECT_TRUE(replacement->replaceAll);

    const auto batch = ExecutionReceipts::action(
        "edit_text_file", {{"path", "b.txt"}, {"edits", QJsonArray{QJsonObject{{"old_text", "1"}, {"new_text", "2"}}, QJsonObject{{"old_text", "3"}, {"new_text", "4"}}}}}, dir, r);
    ASSERT_EQ(batch->kind, Action::Case::batchEdit);
    ASSERT_EQ(batch->hunks.size(), 2);
    EXPECT_EQ(batch->hunks[1].replacement, QStringLiteral("4"));

    const auto unresolved = ExecutionReceipts::action("write_text_file", {{"base", "desktop"}, {"path", "../x.txt"}}, dir, r);
    EXPECT_EQ(unresolved->path, QStringLiteral("desktop/../x.txt"));
    EXPECT_EQ(ExecutionReceipts::action("write_text_file", {}, dir, r)->label(), QStringLiteral("修改 目标文件"));

    const auto saved = ExecutionReceipts::action("run_saved_project_command", {{"id", "C1"}}, QStringLiteral("/p/./x/.."), r);
    EXPECT_EQ(saved->directory, QStringLiteral("/p"));
    EXPECT_EQ(saved->commandID, QStringLiteral("C1"));
    EXPECT_EQ(saved->label(), QStringLiteral("运行已保存的项目命令（/p）"));
    EXPECT_EQ(ExecutionReceipts::action("git_status", {}, std::nullopt, r)->label(), QStringLiteral("Git 状态"));
    EXPECT_EQ(ExecutionReceipts::action("read_text_file", {{"path", "a"}}, dir, r), std::nullopt);
}

TEST(ExecutionReceiptsTest, ShellCommandsThatAreTheProjectsOwnCheck)
{
    struct Row {
        const char* name;
        QJsonObject arguments;
        std::optional<QString> tool;
    };
    const Row rows[] = {
        {"npm run test", {{"command", "npm run test"}}, QStringLiteral("test_project")},
        {"npm test with two spaces", {{"command", "npm  test"}}, QStringLiteral("test_project")},
        {"full program path", {{"command", "/usr/bin/npm test"}}, QStringLiteral("test_project")},
        {"build", {{"command", "make all"}}, QStringLiteral("build_project")},
        {"cd first", {{"command", "cd app && npm test"}}, std::nullopt},
        {"in the background", {{"command", "npm test"}, {"background", true}}, std::nullopt},
        {"refused folder", {{"command", "npm test"}, {"cwd", "/forbidden"}}, std::nullopt},
        {"folder without a project", {{"command", "npm test"}, {"cwd", "/tmp"}}, std::nullopt},
        {"no command text", {{"command", 3}}, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto action = shell(row.arguments);
        ASSERT_EQ(action.has_value(), row.tool.has_value());
        if (action) {
            EXPECT_EQ(action->name, *row.tool);
            EXPECT_EQ(action->directory, QStringLiteral("/p"));
        }
    }
}

TEST(ExecutionReceiptsTest, CatchesAClaimedEditThatNoToolMade)
{
    struct Row {
        const char* name;
        QString reply;
        bool claim;
    };
    const Row rows[] = {
        {"claimed edit", QStringLiteral("好的，我已经帮你修改了 index.html。"), true},
        {"claimed file write", QStringLiteral("我已写入文件，请查看"), true},
        {"claimed deploy", QStringLiteral("已经部署成功，访问地址如下"), true},
        {"claimed test run", QStringLiteral("我们已运行了项目测试，全部通过"), true},
        {"inspection only", QStringLiteral("我已经检查了代码，没有问题"), false},
        {"english claim", QStringLiteral("I've updated app.js as requested"), true},
        {"english claim, other case, backtick", QStringLiteral("i HAVE EDITED `src/app.js` for you"), true},
        {"english claim of the file", QStringLiteral("I saved the local file."), true},
        {"english denial", QStringLiteral("I updated nothing"), false},
        {"claim after 180 characters", QString(180, u'嗯') + QStringLiteral("我已经帮你修改了 index.html"), false},
        {"plain answer", QStringLiteral("index.html 的标题在第 3 行"), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ExecutionReceipts readOnly;
        readOnly.observed("read_text_file");
        readOnly.observed("list_directory");
        EXPECT_EQ(readOnly.claimsUnperformedChange(row.reply), row.claim);

        ExecutionReceipts wrote;
        wrote.observed("read_text_file");
        wrote.observed("write_text_file");
        EXPECT_FALSE(wrote.claimsUnperformedChange(row.reply));
    }
}

TEST(ExecutionReceiptsTest, FailuresSuccessesAndTheOneRecoveryRound)
{
    const auto r = resolvers();
    const auto failedEdit = ExecutionReceipts::action("edit_text_file", {{"path", "/a.txt"}, {"old_text", "x"}, {"new_text", "y"}}, std::nullopt, r);
    const auto otherEdit = ExecutionReceipts::action("edit_text_file", {{"path", "/a.txt"}, {"old_text", "p"}, {"new_text", "q"}}, std::nullopt, r);
    const auto write = ExecutionReceipts::action("write_text_file", {{"path", "/b.txt"}}, std::nullopt, r);
    const auto deploy = ExecutionReceipts::action("deploy_project", {}, QStringLiteral("/p"), r);

    ExecutionReceipts receipts;
    receipts.recordFailure(failedEdit, QStringLiteral("原文没有匹配，未修改文件。"));
    receipts.recordSuccess(otherEdit);
    receipts.recordSuccess(write);
    receipts.recordSuccess(std::nullopt);
    EXPECT_EQ(receipts.failureReport(),
              QStringLiteral("已成功执行：修改 /b.txt。\n以下步骤还没有成功回执：\n修改 /a.txt\n原文没有匹配，未修改文件。"));
    EXPECT_TRUE(receipts.requestRecovery());
    EXPECT_FALSE(receipts.requestRecovery());

    receipts.recordSuccess(failedEdit);
    EXPECT_TRUE(receipts.failures.isEmpty());

    ExecutionReceipts withDeploy;
    withDeploy.recordFailure(failedEdit, QStringLiteral("e1"));
    withDeploy.recordFailure(deploy, QStringLiteral("e2"));
    EXPECT_FALSE(withDeploy.requestRecovery());
    EXPECT_TRUE(withDeploy.failureReport().startsWith(QStringLiteral("以下步骤还没有成功回执：\n")));

    ExecutionReceipts none;
    EXPECT_FALSE(none.requestRecovery());
}

}  // namespace
