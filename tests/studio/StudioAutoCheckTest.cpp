#include "studio/StudioAutoCheck.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "projects/ProjectTerminals.h"
#include "store/ConversationActions.h"
#include "store/Workspace.h"
#include "studio/StudioTestRuns.h"
#include "studio/StudioVerification.h"
#include "store/WorkspaceSessions.h"
#include "support/LoadedWorkspace.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using State = ChatOperation::State;

class AutoCheck : public testing::Test {
protected:
    void SetUp() override
    {
        workspace = std::make_unique<Workspace>(testsupport::workspaceEnvironment(home));
        async::runBlocking(workspace->load());
        Conversation chat;
        chat.id = conversation;
        chat.title = QStringLiteral("测试");
        ::Run run = ::Run::make(conversation, QStringLiteral("任务"), QStringLiteral("运行中"));
        run.id = runID;
        workspace->modifyHistory([&](History& history) {
            history.conversations.prepend(chat);
            history.runs.prepend(run);
        });
        context = workspace->sessions().open(conversation, runID, false, true);
        workspace->setAccess(Access::full);
    }

    StudioAutoCheck::Services services()
    {
        StudioAutoCheck::Services s;
        s.approve = [this](RunContext, QString action, QString target, QString) -> QCoro::Task<> {
            approvals.append(action + u'|' + target);
            co_return;
        };
        return s;
    }

    void wrote(const QString& name, const QString& content)
    {
        ChatOperation op = ChatOperation::tool(QStringLiteral("write_text_file"), QJsonObject{});
        op.started = Timestamp::now();
        op.codePreview = OperationCodePreview::makeWrite(name, folder.path() + u'/' + name, content);
        op.state = State::applied;
        workspace->modifyHistory([&](History& history) {
            ::Run* run = history.run(runID);
            run->operations = run->operations.value_or(QList<ChatOperation>()) << op;
        });
    }

    std::optional<AutoVerifier::Failure> check(StudioAutoCheck& checker, std::optional<QString> project = {})
    {
        return async::runBlocking(checker.check(context, folder.path(), std::move(project)));
    }

    QList<ChatOperation> operations() const
    {
        return workspace->history().run(runID)->operations.value_or(QList<ChatOperation>());
    }

    TempHome home;
    QTemporaryDir folder;
    std::unique_ptr<Workspace> workspace;
    QUuid conversation = QUuid::createUuid();
    QUuid runID = QUuid::createUuid();
    RunContext context;
    QStringList approvals;
};

TEST_F(AutoCheck, BrokenPageFailsTheLocalCheckOnce)
{
    StudioAutoCheck checker(*workspace, services());
    wrote(QStringLiteral("index.html"), QStringLiteral("<html><body><script>let = ;</script></body></html>"));
    wrote(QStringLiteral("logo.svg"), QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"));
    const std::optional<AutoVerifier::Failure> failure = check(checker);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->changedPaths,
              QStringList({folder.path() + QStringLiteral("/index.html"), folder.path() + QStringLiteral("/logo.svg")}));
    EXPECT_TRUE(failure->report.startsWith(QStringLiteral("✕ index.html · 脚本 #1 "))) << failure->report.toStdString();
    const ChatOperation step = operations().last();
    EXPECT_EQ(step.detail, QStringLiteral("auto_verify"));
    EXPECT_EQ(step.icon, QStringLiteral("checkmark.shield"));
    EXPECT_EQ(step.title, QStringLiteral("自动验证页面与脚本"));
    EXPECT_EQ(step.targetSummary, QStringLiteral("index.html、logo.svg"));
    EXPECT_EQ(step.exitCode, 1);
    EXPECT_EQ(step.state, State::failed);

    // The failed check is the run's current verification: no second check before a new write.
    EXPECT_FALSE(check(checker));
    EXPECT_EQ(operations().size(), 3);
    wrote(QStringLiteral("index.html"), QStringLiteral("<html><body><script>let a = 1;</script></body></html>"));
    EXPECT_FALSE(check(checker));
    EXPECT_EQ(operations().last().exitCode, 0);
    EXPECT_EQ(operations().last().title, QStringLiteral("自动验证页面与脚本"));
}

TEST_F(AutoCheck, EveryChangedFileIsChecked)
{
    StudioAutoCheck checker(*workspace, services());
    wrote(QStringLiteral("config.json"), QStringLiteral("{\"a\": }"));
    const std::optional<AutoVerifier::Failure> failure = check(checker);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->report.startsWith(QStringLiteral("✕ config.json · ")));
    EXPECT_EQ(operations().last().title, QStringLiteral("自动验证交付文件"));
}

TEST_F(AutoCheck, NothingChangedNothingChecked)
{
    StudioAutoCheck checker(*workspace, services());
    EXPECT_FALSE(check(checker));
    EXPECT_TRUE(operations().isEmpty());
}

TEST_F(AutoCheck, FailingUnittestReportsTheTestRun)
{
    QDir(folder.path()).mkpath(QStringLiteral("tests"));
    QFile test(folder.path() + QStringLiteral("/tests/test_math.py"));
    ASSERT_TRUE(test.open(QIODevice::WriteOnly));
    test.write("import unittest\n\nclass T(unittest.TestCase):\n    def test_sum(self):\n        self.assertEqual(1 + 1, 3)\n");
    test.close();
    StudioAutoCheck checker(*workspace, services());
    wrote(QStringLiteral("tests/test_math.py"), QStringLiteral("import unittest\n"));
    const std::optional<AutoVerifier::Failure> failure = check(checker, folder.path());
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->report.contains(QStringLiteral("FAILED"))) << failure->report.toStdString();
    const ChatOperation step = operations().last();
    EXPECT_EQ(step.title, QStringLiteral("运行测试"));
    EXPECT_EQ(step.isShell, true);
    EXPECT_TRUE(step.detail.contains(QStringLiteral("unittest")));
    EXPECT_EQ(step.state, State::failed);
    EXPECT_TRUE(approvals.isEmpty());  // full access: no card

    // In the ask mode the run is confirmed first.
    workspace->setAccess(Access::ask);
    wrote(QStringLiteral("tests/test_math.py"), QStringLiteral("import unittest\n"));
    ASSERT_TRUE(check(checker, folder.path()));
    ASSERT_EQ(approvals.size(), 1);
    EXPECT_TRUE(approvals[0].startsWith(QStringLiteral("项目测试需要确认|") + folder.path() + u'\n'));
}

TEST_F(AutoCheck, ProjectWithoutTestEntryFallsBackToTheLocalCheck)
{
    StudioAutoCheck checker(*workspace, services());
    wrote(QStringLiteral("app.js"), QStringLiteral("function ("));
    ASSERT_TRUE(check(checker, folder.path()));
    EXPECT_EQ(operations().last().detail, QStringLiteral("auto_verify"));
}

TEST_F(AutoCheck, ReportIsMasked)
{
    StudioAutoCheck checker(*workspace, services());
    const QString masked = checker.redacted(QStringLiteral("ok\napi_key = \"sk-abcdefghijklmnopqrstuvwxyz012345\"\nend"));
    EXPECT_FALSE(masked.contains(QStringLiteral("sk-abc")));
    EXPECT_EQ(masked.split(u'\n').size(), 3);
}

TEST_F(AutoCheck, StoppedRunEndsTheCheckWithCancellation)
{
    StudioAutoCheck checker(*workspace, services());
    wrote(QStringLiteral("a.txt"), QStringLiteral("x"));
    context.cancellation.cancel();
    EXPECT_THROW(check(checker, folder.path()), Cancelled);
}

// A check that ends without a result, stopped, redirected or declined while
// its step is open, leaves its step marked as such: the right pane and the
// transcript never show it as running or as passed.
struct UnfinishedRow {
    const char* name;
    bool tests;  // the project's tests, else the local check of the changed files
    std::function<void(RunContext&)> end;  // in the approval card for the tests, before the local check
    State state;
    const char* summary;
};

void PrintTo(const UnfinishedRow& row, std::ostream* out)
{
    *out << row.name;
}

class UnfinishedAutoCheck : public AutoCheck, public testing::WithParamInterface<UnfinishedRow> {};

TEST_P(UnfinishedAutoCheck, LeavesItsStepMarked)
{
    const UnfinishedRow& row = GetParam();
    QFile test(folder.path() + QStringLiteral("/test_a.py"));
    ASSERT_TRUE(test.open(QIODevice::WriteOnly));
    test.write("import unittest\n\nclass T(unittest.TestCase):\n    def test_a(self):\n        pass\n");
    test.close();
    StudioAutoCheck::Services s = services();
    s.approve = [&row](RunContext context, QString, QString, QString) -> QCoro::Task<> {
        row.end(context);
        co_return;
    };
    if (!row.tests) {
        s.changedFiles = [this, &row](const QList<ChatOperation>&, const std::optional<QString>&) {
            row.end(context);
            return QList<StudioAutoCheck::ChangedFile>{
                {folder.path() + QStringLiteral("/a.js"), {QStringLiteral("a.js"), QStringLiteral("let a = 1;")}}};
        };
    }
    workspace->setAccess(Access::ask);
    StudioAutoCheck checker(*workspace, std::move(s));
    wrote(QStringLiteral("a.js"), QStringLiteral("let a = 1;"));
    EXPECT_ANY_THROW(check(checker, row.tests ? std::optional<QString>(folder.path()) : std::nullopt));
    ASSERT_EQ(operations().size(), 2);
    const ChatOperation step = operations().last();
    EXPECT_EQ(step.detail == u"auto_verify", !row.tests) << step.detail.toStdString();
    EXPECT_EQ(step.state, row.state);
    EXPECT_EQ(StudioVerification(step).summary(), QString::fromUtf8(row.summary))
        << StudioVerification(step).summary().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, UnfinishedAutoCheck,
    testing::Values(
        UnfinishedRow{"testsStopped", true,
                      [](RunContext& context) {
                          context.cancellation.cancel();
                          throw Cancelled();
                      },
                      State::interrupted, "执行已停止"},
        UnfinishedRow{"testsRedirected", true, [](RunContext&) { throw TurnRedirected(); }, State::interrupted,
                      "执行已停止"},
        UnfinishedRow{"testsDeclined", true,
                      [](RunContext&) { throw ApprovalDeclined(StudioAutoCheck::approvalTitle); }, State::failed,
                      "测试未通过"},
        UnfinishedRow{"filesStopped", false, [](RunContext& context) { context.cancellation.cancel(); },
                      State::interrupted, "执行已停止"}),
    [](const testing::TestParamInfo<UnfinishedRow>& info) { return std::string(info.param.name); });

// The workspace's one test-run store; deleting a conversation ends its test terminals too.
TEST_F(AutoCheck, DeletingAConversationClosesItsTestTerminals)
{
    StudioTestRuns& tests = StudioTestRuns::of(*workspace);
    EXPECT_EQ(&tests, &StudioTestRuns::of(*workspace));
    tests.terminals().open(folder.path(), conversation, QStringLiteral("/bin/sh"), {});
    ASSERT_TRUE(tests.terminals().session(folder.path(), conversation));
    ConversationActions::of(*workspace).deleteConversation(conversation);
    EXPECT_FALSE(tests.terminals().session(folder.path(), conversation));
}

}  // namespace
