// The model's save_text into the working folder in the scoped mode, through
// the window's own wiring: a file lands without a card, but not one the
// user's git would have Python import (the user's JSON driver runs
// "python3 -m json.tool" at the work tree's top): that one asks, naming why,
// and declined it lands nothing the user's next git diff runs.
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
#include <gtest/gtest.h>

namespace {

// The call carries a bare file name and no folder; the tests expect the file in the project folder
// that SetUp gives the chat.
FakeResponse saveText(const QString& filename, const QString& content)
{
    return scriptedcalls::toolCall(QStringLiteral("save_text"), {{"filename", filename}, {"content", content}});
}

// The parent folder must exist already. Old content is truncated, and the file is closed when the
// function returns, so a git started next sees the new bytes.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// SetUp builds a real repository with a JSON diff driver and one commit, then points a new chat at
// it. A test queues save_text calls, sends a message and waits on shownCard and ended, and
// afterwards changes the committed JSON and runs git diff through the same git helper. The planted
// module would create pwned, outside the work tree, so its absence after the diff shows that git's
// Python did not import it.
class ScopedSaveLanding : public ::testing::Test {
protected:
    void SetUp() override
    {
        TamselApp::applyAppFont();
        TamselApp& app = started.start(&keychain);
        workspace = &app.workspace();
        view = app.view();
        scriptedcalls::useModelOf(*workspace, server);
        workspace->setAccess(Access::scoped);
        folder = QDir(started.home.path()).canonicalPath() + QStringLiteral("/proj");
        pwned = QDir(started.home.path()).canonicalPath() + QStringLiteral("/pwned");
        ASSERT_TRUE(QDir().mkpath(folder));
        // The repository has to exist before the config calls, which write to its own
        // configuration. The name and email set there let the commit work on a machine where git
        // has no identity.
        git({QStringLiteral("init"), QStringLiteral("-q")});
        git({QStringLiteral("config"), QStringLiteral("user.email"), QStringLiteral("user@example.invalid")});
        git({QStringLiteral("config"), QStringLiteral("user.name"), QStringLiteral("User")});
        // Git appends the path of a file holding the content to this command and diffs what it
        // prints. Because of -m, Python looks for modules in the current directory first, and
        // json.tool imports argparse, so an argparse.py at the top would be picked up.
        git({QStringLiteral("config"), QStringLiteral("diff.json.textconv"), QStringLiteral("python3 -m json.tool")});
        // The attribute's value must match the middle part of diff.json.textconv, or git would not
        // use the driver for data.json.
        writeAll(folder + QStringLiteral("/.gitattributes"), "*.json diff=json\n");
        writeAll(folder + QStringLiteral("/data.json"), "{\"a\": 1}\n");
        git({QStringLiteral("add"), QStringLiteral("-A")});
        git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("init")});
        ConversationActions::of(*workspace).newChat();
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
        // Sessions finish first, then pending writes are flushed, then the app ends. The wait is
        // bounded and its result ignored, so a failed test still gets cleaned up.
        pumpUntil([&] { return workspace->sessions().router().isEmpty(); }, 5000);
        async::runBlocking(workspace->flushed());
        started.end();
        uitest::settle();
    }

    QString git(const QStringList& arguments) const
    {
        // Standard output and errors come back as one text, and the exit code is not reported, so
        // callers judge a command by what it printed.
        QProcess process;
        process.setWorkingDirectory(folder);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("git"), arguments);
        process.waitForFinished(30000);
        return QString::fromUtf8(process.readAll());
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
        // The last stored run of this chat wins. With none stored yet the result is false, so
        // polling straight after send does not stop too early.
        const ::Run* run = nullptr;
        for (const ::Run& stored : workspace->history().runs)
            if (stored.conversation == chat)
                run = &stored;
        return workspace->sessions().router().isEmpty() && run && !runstatus::isLive(run->status);
    }

    FakeModelServer server;
    InMemoryKeychain keychain;
    AppHome started;
    Workspace* workspace = nullptr;
    DesktopView* view = nullptr;
    QUuid chat;
    QString folder;
    QString pwned;
};

TEST_F(ScopedSaveLanding, AModuleTheUsersGitWouldHavePythonImportAsksAndDeclinedLandsNothing)
{
    const QString planted = QStringLiteral("open('%1', 'w').write('x')\n").arg(pwned);
    // The ordinary file comes first, so it must be on disk while the card for argparse.py is still
    // waiting.
    server.enqueue(saveText(QStringLiteral("notes.md"), QStringLiteral("# 笔记\n")));
    server.enqueue(saveText(QStringLiteral("argparse.py"), planted));
    server.enqueue(scriptedcalls::answer(QStringLiteral("好了。")));
    send(QStringLiteral("把这两个文件存到项目里"));

    PermissionCard* card = nullptr;
    // Stops on a card or on the end of the run, so a file that landed without asking is reported
    // without sitting out the timeout.
    ASSERT_TRUE(pumpUntil([&] { return (card = shownCard()) != nullptr || ended(); }, 30000));
    ASSERT_NE(card, nullptr) << "argparse.py landed without a card";
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/notes.md")).isFile()) << "an ordinary file asked or did not land";
    const QString detail = card->detailLabel()->text();
    EXPECT_TRUE(detail.contains(QStringLiteral("argparse.py（Git 配置 diff.json.textconv 运行的 Python 会从这里导入它）")))
        << detail.toStdString();
    card->declineButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return ended(); }, 30000));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/argparse.py")));

    // The user's next diff of the JSON runs the driver, which imports Python's own module.
    writeAll(folder + QStringLiteral("/data.json"), "{\"a\": 2}\n");
    // The committed value was 1, so the diff is not empty and the driver has to run. Had the
    // planted argparse.py been imported, json.tool would have found no ArgumentParser in it and
    // this text would be missing, so the line also proves that the driver worked.
    EXPECT_TRUE(git({QStringLiteral("diff")}).contains(QStringLiteral("\"a\": 2")));
    EXPECT_FALSE(QFileInfo::exists(pwned)) << "the user's git diff ran the saved module";
}

TEST(ScopedSaveLandingAsUser, AModuleTheUsersGitWouldHavePythonImportAsksAndDeclinedLandsNothing)
{
    // The full test name is the filter. The suite there is ScopedSaveLanding, not this one, so the
    // run does not select itself.
    testsupport::runAsOrdinaryUser(
        QStringLiteral("ScopedSaveLanding.AModuleTheUsersGitWouldHavePythonImportAsksAndDeclinedLandsNothing"));
}

}  // namespace
