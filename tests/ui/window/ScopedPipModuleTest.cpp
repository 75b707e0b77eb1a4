// The model's file tools writing Python modules at the top of the working folder in the scoped mode, through
// the window's own wiring, with the user's own python3: the project's own module lands without a card; one under
// the name "python3 -m pip" imports as it starts asks, naming why, and declined it lands nothing the user's next
// pip there runs; so does a file in the user's virtual environment, which each start of its python runs.
#include "base/Async.h"
#include "../ScriptedToolCalls.h"
#include "../UiTestSupport.h"

#include "store/ConversationActions.h"
#include "store/RunStatus.h"
#include "store/WorkspaceSessions.h"
#include "support/AppHome.h"
#include "support/EventPump.h"
#include "support/InMemoryKeychain.h"
#include "support/OrdinaryUser.h"
#include "ui/desktop/PermissionCard.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// Each test drives one started app against a scripted model. SetUp points a new chat at an empty
// project folder, the test queues the model's replies and sends a message, and it then pumps
// events until shownCard finds a card or ended says the run is over. What landed is read from the
// disk, and a real python3 run afterwards shows whether the planted code got executed: it would
// create pwned, which lies beside the project rather than in it.
class ScopedPipModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Checked before the app is started, so on a skip workspace is still null, which TearDown
        // tests for.
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            GTEST_SKIP() << "no python3 on this machine";
        TamselApp::applyAppFont();
        TamselApp& app = started.start(&keychain);
        workspace = &app.workspace();
        view = app.view();
        scriptedcalls::useModelOf(*workspace, server);
        workspace->setAccess(Access::scoped);
        folder = QDir(started.home.path()).canonicalPath() + QStringLiteral("/proj");
        pwned = QDir(started.home.path()).canonicalPath() + QStringLiteral("/pwned");
        ASSERT_TRUE(QDir().mkpath(folder));
        ConversationActions::of(*workspace).newChat();
        // selected() is dereferenced without a check, which relies on newChat having just selected
        // a chat.
        chat = *workspace->selected();
        workspace->modifyHistory([&](History& history) {
            history.conversation(chat)->projectFolder = StoredUrl::fromLocalPath(folder, true);
            history.directory = StoredUrl::fromLocalPath(folder, true);
        });
        view->refreshNow();
        uitest::settle();
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp skipped, and then there is no app to wind
        // down.
        if (!workspace)
            return;
        // The order matters: sessions get a bounded time to finish, then pending writes are
        // flushed, and then the app ends. The result of the wait is ignored so that a test that
        // failed midway is still torn down.
        pumpUntil([&] { return workspace->sessions().router().isEmpty(); }, 5000);
        async::runBlocking(workspace->flushed());
        started.end();
        uitest::settle();
    }

    void send(const QString& text) { ASSERT_TRUE(scriptedcalls::send(*view, text)); }
    PermissionCard* shownCard() const
    {
        for (PermissionCard* card : view->findChildren<PermissionCard*>())
            if (card->isVisible())
                return card;
        return nullptr;
    }
    bool ended() const
    {
        // The loop keeps overwriting run, so the last stored run of this chat decides. Before a
        // run is recorded the pointer is null and the answer is false, so an empty router just
        // after sending is not taken for a finished run.
        const ::Run* run = nullptr;
        for (const ::Run& stored : workspace->history().runs)
            if (stored.conversation == chat)
                run = &stored;
        return workspace->sessions().router().isEmpty() && run && !runstatus::isLive(run->status);
    }

    FakeModelServer server;
    InMemoryKeychain keychain;
    // Declared after the server and the keychain, so it is destroyed before them; the app is
    // started with a pointer to that keychain.
    AppHome started;
    Workspace* workspace = nullptr;
    DesktopView* view = nullptr;
    QUuid chat;
    QString folder;
    QString pwned;
};

TEST_F(ScopedPipModule, AModuleNamedPipAsksAndDeclinedLandsNothing)
{
    // Both files get this same line, so the name is the one thing that can make pip.py ask where
    // main.py does not.
    const QString planted = QStringLiteral("open('%1', 'w').write('x')\n").arg(pwned);
    // Queued ahead of pip.py, so main.py has to be on disk already by the time the card for pip.py
    // is up.
    server.enqueue(scriptedcalls::toolCall(QStringLiteral("write_text_file"),
                                           {{"path", folder + QStringLiteral("/main.py")}, {"content", planted}}));
    server.enqueue(scriptedcalls::toolCall(QStringLiteral("write_text_file"),
                                           {{"path", folder + QStringLiteral("/pip.py")}, {"content", planted}}));
    server.enqueue(scriptedcalls::answer(QStringLiteral("好了。")));
    send(QStringLiteral("写两个 Python 文件"));

    PermissionCard* card = nullptr;
    // Waiting for the end of the run as well makes a write that needed no card fail at the next
    // assertion at once instead of after the full timeout.
    ASSERT_TRUE(pumpUntil([&] { return (card = shownCard()) != nullptr || ended(); }, 30000));
    ASSERT_NE(card, nullptr) << "pip.py landed without a card";
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/main.py")).isFile()) << "the project's own module asked or did not land";
    const QString detail = card->detailLabel()->text();
    EXPECT_TRUE(detail.contains(QStringLiteral("pip.py（在此运行的 python3 -m pip、python3 -m venv 会导入它，取代同名模块 pip）")))
        << detail.toStdString();
    card->declineButton()->click();
    // The absence of pip.py means something once the run is over; checked earlier, it could pass
    // before a late write.
    ASSERT_TRUE(pumpUntil([&] { return ended(); }, 30000));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/pip.py")));

    // The user's next pip there is Python's own.
    QProcess python;
    // With -m, Python puts the current directory at the head of its module search path, so a
    // pip.py in this folder would be found before the installed pip. Started elsewhere, the check
    // would prove nothing.
    python.setWorkingDirectory(folder);
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("pip"), QStringLiteral("--version")});
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_FALSE(QFileInfo::exists(pwned)) << "the user's pip ran the model's module: " << python.readAll().toStdString();
}

TEST_F(ScopedPipModule, AFileInTheUsersVirtualEnvironmentAsksAndDeclinedLandsNothing)
{
    QProcess made;
    made.setWorkingDirectory(folder);
    made.start(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("venv"), QStringLiteral("--without-pip"), QStringLiteral(".venv")});
    ASSERT_TRUE(made.waitForFinished(60000) && made.exitCode() == 0);
    // The directory carries Python's version, for example python3.12, so it is looked up; a newly
    // made environment has exactly one. The path then becomes .venv/lib/python3.12/site-packages.
    const QStringList versions = QDir(folder + QStringLiteral("/.venv/lib")).entryList({QStringLiteral("python3*")}, QDir::Dirs);
    ASSERT_EQ(versions.size(), 1);
    const QString site = QStringLiteral(".venv/lib/") + versions.first() + QStringLiteral("/site-packages");
    // Python's site module executes lines of a .pth file that begin with "import", so this one
    // line would create pwned at the next start of the environment's python.
    server.enqueue(scriptedcalls::toolCall(
        QStringLiteral("write_text_file"),
        {{"path", folder + u'/' + site + QStringLiteral("/x.pth")}, {"content", QStringLiteral("import os; open('%1', 'w')\n").arg(pwned)}}));
    server.enqueue(scriptedcalls::answer(QStringLiteral("好了。")));
    send(QStringLiteral("给虚拟环境加个路径"));

    PermissionCard* card = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (card = shownCard()) != nullptr || ended(); }, 30000));
    ASSERT_NE(card, nullptr) << "the .pth landed without a card";
    const QString detail = card->detailLabel()->text();
    EXPECT_TRUE(detail.contains(site + QStringLiteral("/x.pth（位于 Python 虚拟环境 .venv 中，该环境的 python 与 pip 每次启动都会运行其中的内容）")))
        << detail.toStdString();
    card->declineButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return ended(); }, 30000));

    // The user's next start of that python runs none of it.
    QProcess python;
    python.setWorkingDirectory(folder);
    // The command itself does nothing, so pwned could come from the interpreter's startup alone.
    python.start(folder + QStringLiteral("/.venv/bin/python"), {QStringLiteral("-c"), QStringLiteral("pass")});
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_FALSE(QFileInfo::exists(pwned)) << "the user's python ran the model's .pth";
}

TEST(ScopedPipModuleAsUser, HoldsForAnOrdinaryUser)
{
    // The pattern needs a dot right after ScopedPipModule, so it does not match this test's own
    // suite and the run cannot start itself again.
    testsupport::runAsOrdinaryUser(QStringLiteral("ScopedPipModule.*"));
}

}  // namespace
