/*
 * Drives the verification pane through its header, its record history, its test runs and its
 * terminal button. Records are built as shell operations and passed through
 * StudioVerification::history, while runs go through a StudioTestRuns whose command is replaced by
 * one that just waits. The pane and the test share that StudioTestRuns object, so a click on the
 * button can be checked in its active scopes and results, and a run started directly there can
 * stand beside the pane's own.
 */
#include "ui/studio/StudioVerificationPane.h"

#include "projects/ProjectTerminals.h"
#include "support/EventPump.h"

#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using State = ChatOperation::State;

// The state follows the exit code: 0 is applied, another number is failed, and no code leaves the
// state that shell() gave, which the pane shows as still running. The start time decides which
// record is newest.
ChatOperation op(const QString& detail, std::optional<qint32> code, double started,
                 std::optional<QString> output = {})
{
    ChatOperation o = ChatOperation::shell(detail, QStringLiteral("运行测试"));
    o.started = Timestamp{started};
    o.exitCode = code;
    if (code)
        o.state = *code == 0 ? State::applied : State::failed;
    o.outputPreview = std::move(output);
    return o;
}

StudioTestRuns::Services sleeping()
{
    StudioTestRuns::Services services = StudioTestRuns::Services::system();
    // Keeps the system services but swaps the test command, whatever the folder. The shell waits
    // for a sleep, so a run stays active until the test stops it.
    services.commands = [](const QString&) {
        return projectaction::CommandLines{QStringLiteral("/bin/sh"), {{QStringLiteral("-c"), QStringLiteral("sleep 30 & wait")}}};
    };
    return services;
}

// The order of the members matters: scope reads the folder's path and pane is built on tests.
// Destruction runs in reverse, so the pane goes before the runs it was given.
class Pane : public testing::Test {
protected:
    QTemporaryDir folder;
    StudioTestRuns tests{sleeping(), std::make_unique<ProjectTerminals>()};
    StudioTestScope scope{folder.path(), QUuid::createUuid(), QUuid::createUuid()};
    StudioVerificationPane pane{tests, SkinPalette::classic()};
};

TEST_F(Pane, HeaderWithoutScope)
{
    EXPECT_FALSE(pane.runButton()->isVisibleTo(&pane));
    EXPECT_FALSE(pane.terminalButton()->isVisibleTo(&pane));
    EXPECT_EQ(pane.headerText()->text(), QStringLiteral("绑定项目后可运行测试和打开终端"));
    pane.setScope(std::nullopt, true);
    EXPECT_EQ(pane.headerText()->text(), QStringLiteral("隔离草稿 · 采纳后可在项目中运行测试"));
    // A draft has no scope even with a folder, and neither does a chat without any folder. With
    // the first folder empty the second is used, and the chat and run ids are passed on unchanged.
    EXPECT_FALSE(StudioVerificationPane::scopeFor(QStringLiteral("/p"), {}, {}, {}, {}, true));
    EXPECT_FALSE(StudioVerificationPane::scopeFor({}, {}, {}, {}, {}, false));
    const QUuid run = QUuid::createUuid();
    const QUuid chat = QUuid::createUuid();
    EXPECT_EQ(StudioVerificationPane::scopeFor({}, {QStringLiteral("/r")}, {}, chat, run, false),
              (StudioTestScope{QStringLiteral("/r"), chat, run}));
}

TEST_F(Pane, EmptyThenReportThenHistory)
{
    EXPECT_FALSE(pane.active());
    EXPECT_TRUE(pane.findChild<QLabel*>(QStringLiteral("StudioVerificationEmptyTitle")));

    const ChatOperation older = op(QStringLiteral("npm test"), 1, 1, QStringLiteral("1 failed"));
    pane.setHistory(StudioVerification::history({older}));
    // A single record leaves nothing to choose from, so there is no menu.
    EXPECT_FALSE(pane.historyMenu());
    ASSERT_TRUE(pane.outputText());
    EXPECT_EQ(pane.outputText()->text(), QStringLiteral("1 failed"));
    EXPECT_EQ(pane.findChild<QLabel*>(QStringLiteral("StudioVerificationExit"))->text(), QStringLiteral("FAIL · 退出码 1"));

    const ChatOperation newer = op(QStringLiteral("python3 -m unittest"), 0, 2, QStringLiteral("Ran 2 tests\n\nOK"));
    pane.setHistory(StudioVerification::history({older, newer}));
    ASSERT_TRUE(pane.historyMenu());
    EXPECT_EQ(pane.historyMenu()->text(), QStringLiteral("最近一次 · 共 2 条记录"));
    EXPECT_EQ(pane.findChild<QLabel*>(QStringLiteral("StudioVerificationSummary"))->text(),
              QStringLiteral("2 项测试通过"));
    const QList<QAction*> entries = pane.historyMenu()->menu()->actions();
    ASSERT_EQ(entries.size(), 2);
    // The menu lists the newest record first, so the older one is entry 1. Triggering it pins that
    // record, and the title changes from latest to history.
    EXPECT_EQ(entries[1]->text(), QStringLiteral("npm test · 测试未通过"));
    entries[1]->trigger();
    EXPECT_EQ(pane.active()->id(), older.id);
    EXPECT_EQ(pane.historyMenu()->text(), QStringLiteral("历史记录 · 运行测试"));

    // A new head drops the choice.
    const ChatOperation newest = op(QStringLiteral("make"), std::nullopt, 3);
    pane.setHistory(StudioVerification::history({older, newer, newest}));
    EXPECT_EQ(pane.active()->id(), newest.id);
    EXPECT_EQ(pane.outputText()->text(), QStringLiteral("正在执行…"));
    EXPECT_TRUE(pane.findChild<QLabel*>(QStringLiteral("StudioVerificationExit"))->text().isEmpty());

    // A chosen record that left the list shows the newest while the title keeps its form.
    pane.select(QUuid::createUuid());
    EXPECT_EQ(pane.active()->id(), newest.id);
    EXPECT_TRUE(pane.historyMenu()->text().startsWith(QStringLiteral("历史记录 · ")));
}

TEST_F(Pane, RunAndStopTheScopesTests)
{
    pane.setScope(scope, false);
    EXPECT_EQ(pane.runButton()->text(), QStringLiteral("运行项目测试"));
    StudioTestScope other = scope;
    // The second scope differs only in its run id, so folder and chat alone are not enough to tell
    // two runs apart.
    other.run = QUuid::createUuid();
    tests.start(other);
    pane.runButton()->click();
    EXPECT_TRUE(tests.active().contains(scope));
    EXPECT_EQ(pane.runButton()->text(), QStringLiteral("停止测试"));
    // Waits until the run has a record before stopping it, since the stop message is expected in
    // the last record.
    ASSERT_TRUE(pumpUntil([&] { return !tests.results().value(scope).isEmpty(); }));
    pane.runButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return !tests.active().contains(scope); }));
    EXPECT_TRUE(tests.active().contains(other));  // only this scope stops
    EXPECT_EQ(tests.results().value(scope).last().outputPreview, CompactText(QStringLiteral("已停止测试")));
    EXPECT_EQ(pane.runButton()->text(), QStringLiteral("运行项目测试"));
    // The other scope's command would go on sleeping, so it is stopped and waited for before the
    // fixture is torn down.
    tests.cancelAll();
    ASSERT_TRUE(pumpUntil([&] { return tests.active().isEmpty(); }));
}

TEST_F(Pane, FailedTerminalStartShowsTheAlert)
{
    StudioTestScope missing = scope;
    // A folder that does not exist inside the temporary one makes the terminal start fail in a
    // predictable way.
    missing.folder = folder.path() + QStringLiteral("/gone");
    pane.setScope(missing, false);
    pane.terminalButton()->click();
    EXPECT_FALSE(pane.showingTerminal());
    ASSERT_EQ(pane.error(), ProjectTerminals::folderError);
    ASSERT_TRUE(pane.alert());
    EXPECT_EQ(pane.alert()->windowTitle(), QStringLiteral("终端启动失败"));
    // Closing the alert also clears the stored error, so the same failure can be reported again.
    pane.alert()->buttons().first()->click();
    EXPECT_FALSE(pane.error());
}

}  // namespace
