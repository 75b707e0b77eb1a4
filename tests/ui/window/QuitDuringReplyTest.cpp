// Quitting while a reply streams or is paused, by the menu's quit command (Ctrl+Q) and by SIGTERM
// (what a logout sends): the app ends through its quit path, the text that arrived (the last
// of it too while it still waits to be drawn) is
// stored as a reply marked cut off with the note that the app's end cut it (offering
// no record to expand, as none arrived), and the restarted app shows it with that note.
#include "base/Async.h"
#include "../UiTestSupport.h"

#include "base/Clock.h"
#include "platform/QuitSignals.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "store/HistoryDocument.h"
#include "store/RunStatus.h"
#include "store/WorkspaceSessions.h"
#include "trace/ConversationSession.h"
#include "support/ChatChunk.h"
#include "support/EventPump.h"
#include "support/FakeModelServer.h"
#include "support/InMemoryKeychain.h"
#include "ui/app/TamselApp.h"
#include "ui/composer/ComposerCard.h"
#include "ui/composer/ComposerEditor.h"
#include "ui/window/ChatColumn.h"
#include "ui/chat/AssistantReplyRow.h"

#include <QCoreApplication>
#include <QFile>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace {

struct QuitRow {
    const char* name;
    bool signal;  // SIGTERM, else the menu's quit command
    bool paused;  // the reply is paused by its button first
    // The stream's last text is still staged for its frame when the quit comes
    // (a held clock keeps the frame from being published).
    bool staged = false;
};

void PrintTo(const QuitRow& row, std::ostream* out)
{
    *out << row.name;
}

class QuitDuringReply : public ::testing::TestWithParam<QuitRow> {};

const QString arrived = QStringLiteral("第一段已经到了，");
const QString lastStaged = QStringLiteral("最后一句还没上屏。");

QString expectedReply(const QuitRow& row)
{
    return row.staged ? arrived + lastStaged : arrived;
}

History storedHistory(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return History();
    return historydocument::decode(file.readAll());
}

std::unique_ptr<TamselApp> startedApp(TempHome& home, const QString& path, InMemoryKeychain& keychain)
{
    TamselApp::Options options;
    options.defaults = &home.defaults();
    options.historyOverride = path;
    options.checkUpdates = false;
    options.keychain = &keychain;
    auto app = std::make_unique<TamselApp>(options);
    async::runBlocking(app->start());
    return app;
}

// The quit runs in a child process of its own, as the app's quit ends its
// process; this process then checks the file and restarts the app over it.
void quitDuringReply(const QuitRow& row, const QString& path)
{
    TamselApp::applyAppFont();
    std::optional<ManualClock> clock;
    if (row.staged)
        clock.emplace();
    QList<QByteArray> chunks{testsupport::chunk({{"content", arrived}})};
    if (row.staged)
        chunks.append(testsupport::chunk({{"content", lastStaged}}));
    FakeModelServer server;
    server.route("/v1/chat/completions",
                 FakeResponse::eventStream(FakeResponse::sseEvents(chunks, false), FakeResponse::Ending::Stall));
    TempHome home;
    InMemoryKeychain keychain;
    auto app = startedApp(home, path, keychain);
    Workspace& workspace = app->workspace();
    APIConnection connection;
    connection.id = QUuid::createUuid();
    connection.name = QStringLiteral("local");
    connection.baseURL = server.baseUrl() + QStringLiteral("/v1");
    connection.models = {QStringLiteral("test-model")};
    async::runBlocking(workspace.connections().save(connection, QStringLiteral("sk-test")));
    workspace.models().use(ModelChoice{connection, QStringLiteral("test-model")});
    QuitSignals quitSignals;

    // Typed and sent in the composer of the app's window.
    QMainWindow* window = app->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* column = window->findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
    ASSERT_TRUE(column && column->composer());
    ComposerEditor* editor = column->composer()->editor();
    editor->setFocus();
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("写一段开场白"));
    QApplication::sendEvent(editor, &committed);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(editor, &enter);
    ASSERT_TRUE(pumpUntil([&] { return workspace.sessions().streamFrame().streamingText.contains(arrived); }, 20000))
        << workspace.notice().value_or(QString()).toStdString();
    ASSERT_TRUE(workspace.sessions().shown().isCurrentChatRunning());
    if (row.staged) {
        // The server's last write arrived and waits in the staged frame, not yet on screen.
        const ConversationSession* session = workspace.sessions().router().find(*workspace.selected());
        ASSERT_TRUE(session);
        ASSERT_TRUE(pumpUntil(
            [&] { return session->staging.staged && session->staging.staged->streamingText.contains(lastStaged); },
            20000));
        ASSERT_FALSE(workspace.sessions().streamFrame().streamingText.contains(lastStaged));
    }
    if (row.paused) {
        auto* pause = column->findChild<QAbstractButton*>(QStringLiteral("PauseButton"));
        ASSERT_TRUE(pause && pause->isVisible());
        pause->click();
        ASSERT_TRUE(pumpUntil([&] { return workspace.sessions().isConversationPaused(*workspace.selected()); }, 5000));
    }
    window->grab().save(uitest::grabFolder() + QStringLiteral("/quit-during-reply-") + row.name
                        + QStringLiteral("-before.png"));

    if (row.signal) {
        ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    } else {
        // The menu's quit command, the action Ctrl+Q triggers where the
        // platform binds it (the offscreen platform binds no quit key).
        QAction* quit = nullptr;
        for (QAction* action : window->menuBar()->findChildren<QAction*>())
            if (action->text() == QStringLiteral("退出 Tamsel"))
                quit = action;
        ASSERT_TRUE(quit);
        EXPECT_EQ(quit->shortcut(), QKeySequence(QKeySequence::Quit));
        if (!quit->shortcut().isEmpty())
            QTest::keySequence(editor, quit->shortcut());
        else
            quit->trigger();
    }
    // A loop the quit does not end fails here instead of hanging.
    ASSERT_EQ(uitest::execUntilQuit(20000), 0);
    // The app's end has saved; the process ends with it.
    std::fflush(stdout);
    std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

TEST_P(QuitDuringReply, TheArrivedTextIsKeptAsACutOffReply)
{
    const QByteArray child = qgetenv("TAMSEL_QUIT_CHILD");
    if (!child.isEmpty()) {
        quitDuringReply(GetParam(), QString::fromLocal8Bit(child));
        return;
    }
    TempHome home;
    InMemoryKeychain keychain;
    const QString path = home.path() + QStringLiteral("/workspace.json");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(historydocument::encode(History::fallback()));
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TAMSEL_QUIT_CHILD"), path);
    // The child ends without its destructors: its temporary folders go with this home.
    const QString childTemp = home.path() + QStringLiteral("/tmp");
    ASSERT_TRUE(QDir().mkpath(childTemp));
    environment.insert(QStringLiteral("TMPDIR"), childTemp);
    environment.insert(QStringLiteral("TAMSEL_TEST_GRABS"), uitest::grabFolder());
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(info->test_suite_name()),
                                                             QString::fromUtf8(info->name()))});
    ASSERT_TRUE(process.waitForFinished(90000));
    const QByteArray output = process.readAll();
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << output.toStdString();
    ASSERT_EQ(process.exitCode(), 0) << output.toStdString();

    const History stored = storedHistory(path);
    ASSERT_EQ(stored.conversations.size(), 1) << output.toStdString();
    const Conversation& saved = stored.conversations.first();
    const QUuid chat = saved.id;
    ASSERT_EQ(saved.messages.size(), 2);
    EXPECT_TRUE(saved.messages.at(0).fromUser);
    const Message& reply = saved.messages.at(1);
    EXPECT_FALSE(reply.fromUser);
    EXPECT_EQ(reply.text, expectedReply(GetParam()));
    EXPECT_EQ(reply.interrupted, std::optional<bool>(true));
    // Text alone arrived: no step, tool call or thought to expand, so the note offers none.
    EXPECT_EQ(reply.deliveryIssue(), std::optional<QString>(QStringLiteral("上次任务在应用关闭时中断。")));
    EXPECT_EQ(reply.model, std::optional<QString>(QStringLiteral("test-model")));
    ASSERT_TRUE(reply.runID);

    // After the restart: the kept reply, and the run is the interrupted one it belongs to.
    auto restarted = startedApp(home, path, keychain);
    const Conversation* shown = restarted->workspace().history().conversation(chat);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->messages.size(), 2);
    EXPECT_EQ(shown->messages.at(1).text, expectedReply(GetParam()));
    EXPECT_EQ(shown->messages.at(1).interrupted, std::optional<bool>(true));
    const ::Run* run = restarted->workspace().history().run(*reply.runID);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status, runstatus::interrupted);
    restarted->view()->refreshNow();
    uitest::settle();
    // The reply row shows the cut as it shows a network cut.
    QLabel* issue = nullptr;
    for (auto* row : restarted->window()->findChildren<AssistantReplyRow*>())
        if (auto* label = row->findChild<QLabel*>(QStringLiteral("DeliveryIssue")))
            issue = label;
    ASSERT_TRUE(issue);
    EXPECT_TRUE(issue->isVisible());
    EXPECT_EQ(issue->text(), QStringLiteral("ⓘ 上次任务在应用关闭时中断。"));
    restarted->window()->grab().save(uitest::grabFolder() + QStringLiteral("/quit-during-reply-") + GetParam().name
                                     + QStringLiteral("-restarted.png"));
}

INSTANTIATE_TEST_SUITE_P(Quits, QuitDuringReply,
                         ::testing::Values(QuitRow{"quit_command", false, false}, QuitRow{"sigterm", true, false},
                                           QuitRow{"paused_then_quit_command", false, true},
                                           QuitRow{"last_frame_staged_then_quit_command", false, false, true},
                                           QuitRow{"last_frame_staged_then_sigterm", true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
