#include "SmallRecordsHistory.h"
#include "WorkspaceTestSupport.h"
#include "store/HistoryPreload.h"
#include "store/RunStatus.h"
#include "store/WorkspaceSessions.h"
#include "support/EventPump.h"

#include <QJsonObject>
#include <gtest/gtest.h>

#include <algorithm>

using namespace storetest;

namespace {

// Large enough for the start's read to leave the runs' operations undecoded.
const QByteArray& largeFile()
{
    static const QByteArray bytes = historydocument::encode(smallRecordsHistory(90, 50));
    return bytes;
}

const History& eagerHistory()
{
    static const History history = historydocument::decode(largeFile());
    return history;
}

// A start over the large file as the app makes it, its save done.
struct LargeStart {
    WorkspaceHome home;
    std::unique_ptr<Workspace> workspace;

    LargeStart()
    {
        home.home.writeFile(QStringLiteral(".local/share/Halvex/workspace.json"), largeFile());
        historypreload::start(home.historyPath());
        workspace = std::make_unique<Workspace>(home.environment());
        async::runBlocking(workspace->load());
        async::runBlocking(workspace->flushed());
    }

    // The ids of the conversations with runs, in the history's order.
    QList<QUuid> chats() const
    {
        QList<QUuid> ids;
        for (const Conversation& conversation : workspace->history().conversations) {
            if (!runsOf(conversation.id).isEmpty())
                ids.append(conversation.id);
        }
        return ids;
    }
    QList<const ::Run*> runsOf(const QUuid& conversation) const
    {
        QList<const ::Run*> runs;
        for (const ::Run& run : workspace->history().runs) {
            if (run.conversation == conversation && run.operations.pending())
                runs.append(&run);
        }
        return runs;
    }
    // Shows conversation and reads its runs' operations, as its transcript does.
    void show(const QUuid& conversation)
    {
        workspace->setSelected(conversation);
        for (const ::Run* run : runsOf(conversation))
            (void)run->operations.get();
    }
    qsizetype undecoded(const QUuid& conversation) const
    {
        const QList<const ::Run*> runs = runsOf(conversation);
        return std::count_if(runs.begin(), runs.end(), [](const ::Run* run) { return run->operations.isUndecoded(); });
    }
    // Waits until every run of conversation with operations let go of them.
    bool letGo(const QUuid& conversation) const
    {
        return pumpUntil([&] { return undecoded(conversation) == runsOf(conversation).size(); }, 10000);
    }
};

// What happens to the operations a conversation decoded once others were shown after it.
struct ShownCase {
    const char* name;
    int othersShown;
    bool liveRun;  // a run of it goes on meanwhile
    bool released;
    friend void PrintTo(const ShownCase& row, std::ostream* out) { *out << row.name; }
};

class ShownConversationsOf : public testing::TestWithParam<ShownCase> {};

// Let go of once it is not among the last three shown, and not while a run
// of it goes on; read again, they are what the whole read gave.
TEST_P(ShownConversationsOf, LetGoOfWhatItDecodedOnceNotAmongTheLastShown)
{
    const ShownCase& row = GetParam();
    LargeStart start;
    const QList<QUuid> chats = start.chats();
    ASSERT_GT(chats.size(), 6);
    // Shown before it: let go in every row, the sign that the moment came.
    const QUuid before = chats.at(0);
    const QUuid first = chats.at(1);
    start.show(before);
    start.show(first);
    ASSERT_EQ(start.undecoded(first), 0);
    std::optional<RunContext> live;
    if (row.liveRun) {
        ::Run run = ::Run::make(first, QStringLiteral("任务"), runstatus::running);
        start.workspace->modifyHistory([&](History& history) { history.runs.prepend(run); });
        live = start.workspace->sessions().open(first, run.id, false, true);
    }
    for (int i = 2; i <= row.othersShown + 1; ++i)
        start.show(chats.at(i));
    ASSERT_TRUE(start.letGo(before));

    const qsizetype runs = start.runsOf(first).size();
    EXPECT_EQ(start.undecoded(first), row.released ? runs : 0);
    for (const ::Run* run : start.runsOf(first)) {
        ASSERT_NE(eagerHistory().run(run->id), nullptr);
        EXPECT_EQ(run->operations.get(), eagerHistory().run(run->id)->operations.get());
    }
    // The one shown now and the two before it keep theirs.
    for (int i = std::max(2, row.othersShown - 1); i <= row.othersShown + 1; ++i)
        EXPECT_EQ(start.undecoded(chats.at(i)), 0) << i;
    if (live)
        start.workspace->sessions().close(*live, true);
}

INSTANTIATE_TEST_SUITE_P(Rows, ShownConversationsOf,
                         testing::Values(ShownCase{"fourthBack", 3, false, true},
                                         ShownCase{"thirdBack", 2, false, false},
                                         ShownCase{"runGoingOn", 4, true, false}),
                         [](const testing::TestParamInfo<ShownCase>& info) { return std::string(info.param.name); });

// An edit of a run whose operations were let go starts from what the file
// holds and is saved whole; a run edited while shown keeps its own list.
TEST(ShownConversations, EditsOfRunsLetGoOfAreSavedWhole)
{
    LargeStart start;
    const QList<QUuid> chats = start.chats();
    const QUuid first = chats.first();
    start.show(first);
    const QUuid editedWhileShown = start.runsOf(first).first()->id;
    const QUuid editedAfter = start.runsOf(first).last()->id;
    ASSERT_NE(editedWhileShown, editedAfter);
    const ChatOperation added = ChatOperation::tool(QStringLiteral("run_command"),
                                                    QJsonObject{{QStringLiteral("command"), QStringLiteral("make")}});
    start.workspace->modifyHistory([&](History& history) { history.run(editedWhileShown)->operations->append(added); });
    for (int i = 1; i <= 3; ++i)
        start.show(chats.at(i));
    ASSERT_GT(start.runsOf(first).size(), 1);
    ASSERT_TRUE(start.letGo(first)) << "all but the edited one";
    EXPECT_FALSE(start.workspace->history().run(editedWhileShown)->operations.pending()) << "it keeps its own list";

    start.workspace->modifyHistory([&](History& history) { history.run(editedAfter)->operations->prepend(added); });
    ASSERT_TRUE(async::runBlocking(start.workspace->persist()));

    const History stored = start.home.storedHistory();
    for (const ::Run& run : eagerHistory().runs) {
        if (run.conversation != first)
            continue;
        QList<ChatOperation> expected = run.operations.value_or(QList<ChatOperation>{});
        if (run.id == editedWhileShown)
            expected.append(added);
        if (run.id == editedAfter)
            expected.prepend(added);
        ASSERT_NE(stored.run(run.id), nullptr);
        EXPECT_EQ(stored.run(run.id)->operations.get(), expected) << run.id.toString().toStdString();
        EXPECT_EQ(start.workspace->history().run(run.id)->operations.get(), expected);
    }
}

// A save's copy of the history taken while the operations were decoded keeps
// them after the workspace lets go, and writes what the file held.
TEST(ShownConversations, ASnapshotKeepsWhatWasLetGoOf)
{
    LargeStart start;
    const QList<QUuid> chats = start.chats();
    start.show(chats.first());
    const History snapshot = start.workspace->historySnapshot();
    for (int i = 1; i <= 3; ++i)
        start.show(chats.at(i));
    ASSERT_TRUE(start.letGo(chats.first()));
    for (const ::Run& run : snapshot.runs) {
        if (run.conversation == chats.first() && run.operations.pending())
            EXPECT_FALSE(run.operations.isUndecoded());
    }
    EXPECT_TRUE(historydocument::decode(historydocument::encode(snapshot)).runs == eagerHistory().runs);
}

}  // namespace
