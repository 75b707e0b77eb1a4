#include "WorkspaceTestSupport.h"
#include "base/AtomicFile.h"
#include "store/HistoryDiskWriter.h"
#include "store/InterruptedRuns.h"
#include "store/RunStatus.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace storetest;

namespace {

// A home whose history has a run left live by the last quit (the load marks
// it interrupted and notes it), saved through a writer of the test's own that
// counts its writes.
struct HeldSaveHome : WorkspaceHome {
    std::atomic<int> writes{0};
    HistoryDiskWriter writer{[this](const QString& path, const QByteArray& bytes) {
        ++writes;
        atomicfile::write(path, bytes);
    }};
    QByteArray stored;

    HeldSaveHome()
    {
        History history;
        Conversation conversation;
        conversation.id = QUuid::createUuid();
        conversation.title = QStringLiteral("未完成的运行");
        conversation.messages.append(Message::make(true, QStringLiteral("开始")));
        ::Run run = ::Run::make(conversation.id, QStringLiteral("t"), runstatus::running);
        run.requestID = conversation.messages.first().id;
        run.traceUpdatedAt = Timestamp{700};
        run.steps = {QStringLiteral("读取 README.md")};
        history.conversations.append(conversation);
        history.runs.append(run);
        history.projects = QList<LocalProject>{};
        writeHistory(history);
        stored = readFile(historyPath());
    }

    std::unique_ptr<Workspace> openHeld()
    {
        WorkspaceEnvironment env = environment();
        env.writer = &writer;
        auto workspace = std::make_unique<Workspace>(std::move(env));
        workspace->holdStartupSave();
        async::runBlocking(workspace->load());
        writer.flush(historyPath());
        return workspace;
    }

    // The file carries the load's repairs: the run interrupted and noted.
    void expectRepairsStored() const
    {
        const History saved = storedHistory();
        ASSERT_EQ(saved.runs.size(), 1);
        EXPECT_EQ(saved.runs.first().status, runstatus::interrupted);
        ASSERT_EQ(saved.conversations.first().messages.size(), 2);
        EXPECT_EQ(saved.conversations.first().messages.last().text, interruptedruns::note);
        EXPECT_EQ(saved.preferredAccess, Access::ask);
    }
};

// Held, the load writes nothing; the release writes the repairs once.
TEST(HeldStartupSave, WaitsForItsReleaseAndWritesTheRepairsOnce)
{
    HeldSaveHome home;
    const auto workspace = home.openHeld();
    EXPECT_EQ(home.writes, 0);
    EXPECT_EQ(readFile(home.historyPath()), home.stored);
    EXPECT_EQ(workspace->history().runs.first().status, runstatus::interrupted);

    workspace->releaseStartupSave();
    home.writer.flush(home.historyPath());
    EXPECT_EQ(home.writes, 1);
    home.expectRepairsStored();

    workspace->releaseStartupSave();
    async::runBlocking(workspace->flushed());
    EXPECT_EQ(home.writes, 1);
}

// Whatever comes first hands the held save over: the app's end (flushNow),
// a wait for the disk (flushed), or any other save, which carries the
// repairs with its own change and leaves nothing for the release.
TEST(HeldStartupSave, IsWrittenByWhicheverSaveOrFlushComesFirst)
{
    struct Case {
        const char* name;
        std::function<void(Workspace&)> first;
    };
    const QString added = QStringLiteral("释放之前的改动");
    const Case cases[] = {
        {"flushNow", [](Workspace& w) { w.flushNow(); }},
        {"flushed", [](Workspace& w) { async::runBlocking(w.flushed()); }},
        {"persist", [&](Workspace& w) {
             w.modifyHistory([&](History& h) { h.conversations.first().title = added; });
             EXPECT_TRUE(async::runBlocking(w.persist()));
         }},
        {"saveCoalescing", [&](Workspace& w) {
             w.modifyHistory([&](History& h) { h.conversations.first().title = added; });
             w.saveCoalescing();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldSaveHome home;
        const auto workspace = home.openHeld();
        c.first(*workspace);
        home.writer.flush(home.historyPath());
        EXPECT_EQ(home.writes, 1);
        home.expectRepairsStored();
        EXPECT_EQ(home.storedHistory().conversations.first().title == added,
                  workspace->history().conversations.first().title == added);

        workspace->releaseStartupSave();
        home.writer.flush(home.historyPath());
        EXPECT_EQ(home.writes, 1);
    }
}

// A crash before the held save leaves the file as it was read, and the next
// start makes the same repairs from it.
TEST(HeldStartupSave, ACrashBeforeItRepeatsTheRepairsAtTheNextStart)
{
    HeldSaveHome home;
    History repaired;
    {
        const auto crashed = home.openHeld();
        repaired = crashed->history();
    }  // gone without a save or a flush, as in a crash
    home.writer.flush(home.historyPath());
    EXPECT_EQ(home.writes, 0);
    EXPECT_EQ(readFile(home.historyPath()), home.stored);

    const auto next = home.open();
    home.expectRepairsStored();
    const History& again = next->history();
    ASSERT_EQ(again.runs.size(), repaired.runs.size());
    EXPECT_EQ(again.runs.first().status, repaired.runs.first().status);
    EXPECT_EQ(again.runs.first().finishedAt, repaired.runs.first().finishedAt);
    EXPECT_EQ(again.conversations.first().messages.size(), repaired.conversations.first().messages.size());
}

// Only a history read from its file is held: a file moved aside leaves none
// in its place, so the fresh one is written at once.
TEST(HeldStartupSave, IsNotHeldWhenTheFileWasMovedAside)
{
    HeldSaveHome home;
    home.home.writeFile(QStringLiteral(".local/share/Halvex/workspace.json"), "{\"conversations\":[");
    const auto workspace = home.openHeld();
    EXPECT_EQ(home.writes, 1);
    EXPECT_TRUE(workspace->notice().has_value());
    EXPECT_EQ(home.storedHistory().preferredAccess, Access::ask);
}

}  // namespace
