// A file whose name is not UTF-8, through the window's own wiring (fake model, real tools, scoped mode): the
// model is shown the name as \xNN, names the file back so, and the tools reach it; the card and the steps
// name it as the model was shown it, and nothing is made under the name as written.
#include "base/Async.h"
#include "../ScriptedToolCalls.h"
#include "../UiTestSupport.h"

#include "base/RawName.h"
#include "store/ConversationActions.h"
#include "store/RunStatus.h"
#include "store/WorkspaceSessions.h"
#include "support/AppHome.h"
#include "support/EventPump.h"
#include "support/InMemoryKeychain.h"
#include "ui/desktop/PermissionCard.h"
#include "ui/live/CompletedThinkingTrace.h"
#include "ui/live/ThinkingStepRow.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Asks about the name itself: lstat does not follow a link, so a dangling one still counts as
// there. The path goes through rawname::encoded to reach the file system as raw bytes. Any lstat
// failure reads as absent.
bool there(const QString& path)
{
    struct stat info {};
    return ::lstat(rawname::encoded(path).constData(), &info) == 0;
}

class EscapedFileNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        TamselApp::applyAppFont();
        TamselApp& app = started.start(&keychain);
        workspace = &app.workspace();
        view = app.view();
        scriptedcalls::useModelOf(*workspace, server);
        workspace->setAccess(Access::scoped);
        // Links in the home's path are resolved first, because the test later looks for whole
        // paths built from folder in the card's text and the tool results.
        folder = QDir(started.home.path()).canonicalPath() + QStringLiteral("/proj");
        ASSERT_TRUE(QDir().mkpath(folder));
        // 0xDCFF is a lone low surrogate, 0xDC00 + 0xFF, standing for the single byte 0xFF, which
        // never occurs in valid UTF-8. The model is shown it as \xff.
        raw = folder + QStringLiteral("/a") + QChar(0xDCFF) + QStringLiteral(".txt");
        // O_EXCL makes the open fail if the name already exists, so the file is known to be the
        // one made here.
        const int fd = ::open(rawname::encoded(raw).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        const QByteArray text = QStringLiteral("旧内容\n").toUtf8();
        ASSERT_EQ(::write(fd, text.constData(), size_t(text.size())), text.size());
        ::close(fd);
        ConversationActions::of(*workspace).newChat();
        chat = *workspace->selected();
        workspace->modifyHistory([&](History& history) {
            history.conversation(chat)->projectFolder = StoredUrl::fromLocalPath(folder, true);
            history.directory = StoredUrl::fromLocalPath(folder, true);
        });
        // The history was changed directly, not through the window, so the view is brought up to
        // date before anything is sent.
        view->refreshNow();
        uitest::settle();
    }
    void TearDown() override
    {
        if (!workspace)
            return;
        // The result is ignored on purpose: a turn still running after five seconds does not stop
        // the rest of the teardown, which flushes the writes before ending the app.
        pumpUntil([&] { return workspace->sessions().router().isEmpty(); }, 5000);
        async::runBlocking(workspace->flushed());
        started.end();
        uitest::settle();
    }

    // findChildren returns hidden cards as well, so only a visible one counts as a question being
    // asked.
    PermissionCard* shownCard() const
    {
        for (PermissionCard* card : view->findChildren<PermissionCard*>())
            if (card->isVisible())
                return card;
        return nullptr;
    }
    bool ended() const
    {
        // The leading :: is needed because testing::Test has a member function named Run that
        // would hide the type here. The loop keeps the last matching run, and with none stored yet
        // ended() stays false.
        const ::Run* run = nullptr;
        for (const ::Run& stored : workspace->history().runs)
            if (stored.conversation == chat)
                run = &stored;
        return workspace->sessions().router().isEmpty() && run && !runstatus::isLive(run->status);
    }
    // The tool messages the model was sent, in order.
    QStringList toldToModel() const
    {
        QStringList told;
        const QList<RecordedRequest> requests = server.requests();
        if (requests.isEmpty())
            return told;
        // Each request repeats the conversation so far, so the last one alone holds every tool
        // result; gathering from all requests would count the earlier ones again.
        for (const QJsonValue& message : requests.last().json().value(u"messages").toArray())
            if (message.toObject().value(u"role").toString() == u"tool")
                told.append(message.toObject().value(u"content").toString());
        return told;
    }
    void shoot(const QString& name) const
    {
        if (const QString shots = qEnvironmentVariable("TAMSEL_SHOTS"); !shots.isEmpty()) {
            uitest::settle();
            QDir().mkpath(shots);
            view->window()->grab().save(QDir(shots).filePath(name));
        }
    }

    FakeModelServer server;
    InMemoryKeychain keychain;
    AppHome started;
    Workspace* workspace = nullptr;
    DesktopView* view = nullptr;
    QUuid chat;
    QString folder;
    QString raw;
};

TEST_F(EscapedFileNames, TheModelNamesTheFileBackAsItWasShownAndTheWindowNamesTheSameFile)
{
    const QString written = folder + QStringLiteral("/a\\xff.txt");  // as the model reads the name
    // Replies are used in the order queued, one per request: list, read, move, then the closing
    // answer.
    server.enqueue(scriptedcalls::toolCall(QStringLiteral("list_directory"), {{"path", folder}}));
    server.enqueue(scriptedcalls::toolCall(QStringLiteral("read_text_file"), {{"path", written}}));
    server.enqueue(scriptedcalls::toolCall(QStringLiteral("move_item"), {{"path", written}, {"destination", folder + QStringLiteral("/b.txt")}}));
    server.enqueue(scriptedcalls::answer(QStringLiteral("已改名。")));
    ASSERT_TRUE(scriptedcalls::send(*view, QStringLiteral("把 proj 里那个乱码名字的文件改名为 b.txt")));

    PermissionCard* card = nullptr;
    // Also stops when the run ends, so a move that never asks fails at the next assertion without
    // using up the 30 seconds.
    ASSERT_TRUE(pumpUntil([&] { return (card = shownCard()) != nullptr || ended(); }, 30000));
    ASSERT_NE(card, nullptr) << "the move asked nothing";
    const QString detail = card->detailLabel()->text();
    EXPECT_TRUE(detail.contains(QStringLiteral("从 ") + written + QStringLiteral("\n到 ") + folder + QStringLiteral("/b.txt")))
        << detail.toStdString();
    // The move is still waiting on the card, so only the listing and the read have reported. The
    // read returning the file's text shows that the escaped name led to the real file.
    const QStringList before = toldToModel();
    ASSERT_EQ(before.size(), 2);
    EXPECT_TRUE(before[0].contains(QStringLiteral("a\\xff.txt"))) << before[0].toStdString();
    EXPECT_TRUE(before[1].contains(QStringLiteral("旧内容"))) << before[1].toStdString();
    EXPECT_TRUE(before[1].contains(written)) << before[1].toStdString();
    shoot(QStringLiteral("escaped-name-card.png"));
    card->acceptButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return ended(); }, 30000));
    uitest::settle();

    EXPECT_FALSE(there(raw));
    QFile moved(folder + QStringLiteral("/b.txt"));
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(moved.readAll()), QStringLiteral("旧内容\n"));
    // The full listing, hidden and system entries included, must be b.txt alone; a stray file
    // literally named a\xff.txt would show up here.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("b.txt")});
    const QStringList after = toldToModel();
    ASSERT_EQ(after.size(), 3);
    EXPECT_FALSE(after[2].contains(QStringLiteral("失败"))) << after[2].toStdString();

    // The finished steps name the file as the card did.
    QStringList targets;
    for (CompletedThinkingTrace* trace : view->findChildren<CompletedThinkingTrace*>()) {
        if (!trace->isVisible())
            continue;
        // The trace is opened through its header before its step rows are looked up.
        QTest::mouseClick(trace->headerButton(), Qt::LeftButton);
        uitest::settle();
        for (ThinkingStepRow* step : trace->findChildren<ThinkingStepRow*>())
            if (auto* target = step->findChild<QLabel*>(QStringLiteral("StepTarget")))
                targets.append(target->text());
    }
    // Two, because the read and the move each took this file, while the listing took the folder.
    EXPECT_EQ(targets.count(QStringLiteral("a\\xff.txt")), 2) << targets.join(u',').toStdString();
    shoot(QStringLiteral("escaped-name-steps.png"));
}

}  // namespace
