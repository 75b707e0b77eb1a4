/*
 * Checks what a workspace makes of the files it finds at its start. Most tests write a history
 * into a temporary home, open a workspace over it, then compare the history in memory with the one
 * on disk. They cover interrupted runs, the restored selection and model choice, the repair hooks,
 * and waiting for a pending write. The last tests deal with the beat file beside the history,
 * which tells when a killed run was last going. The folder test resolves paths alone and opens
 * nothing.
 */
#include "WorkspaceTestSupport.h"
#include "store/HistoryDiskWriter.h"
#include "store/InterruptedRuns.h"
#include "store/HistoryDocument.h"
#include "store/LiveRunsBeat.h"
#include "store/WorkspaceSessions.h"
#include "support/EventPump.h"
#include "store/RunStatus.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace storetest;

namespace {

// Every call makes a new id, so link runs and files through the id of the returned conversation.
Conversation conversationWith(QList<Message> messages, const QString& title = QStringLiteral("c"))
{
    Conversation conversation;
    conversation.id = QUuid::createUuid();
    conversation.title = title;
    conversation.messages = std::move(messages);
    return conversation;
}

TEST(WorkspaceLoad, WithoutAFileStartsEmptyAndWritesIt)
{
    WorkspaceHome home;
    const auto workspace = home.open();
    // The load settles the access even when there is no file, so ask is expected on top of the
    // fallback history.
    History expected = History::fallback();
    expected.preferredAccess = Access::ask;
    EXPECT_EQ(workspace->history(), expected);
    EXPECT_FALSE(workspace->selected().has_value());
    EXPECT_EQ(workspace->access(), Access::ask);
    EXPECT_FALSE(workspace->notice().has_value());
    // Compared byte for byte: the order of the keys counts, and so does the absence of unset
    // values such as the selection and the folder.
    EXPECT_EQ(readFile(home.historyPath()),
              QByteArray(R"({"conversations":[],"files":[],"preferredAccess":"请求批准","projects":[],"runs":[]})"));
    EXPECT_TRUE(workspace->isLoaded());
}

// Runs that were live at the last quit become interrupted; only a run whose
// request is still the last user message gets the interruption note.
TEST(WorkspaceLoad, MarksLiveRunsAsInterrupted)
{
    WorkspaceHome home;
    // Differs from the 5 given to every run as its finish below, so the finish found after loading
    // tells whether the load moved it.
    const Timestamp traced{700};
    Message request = Message::make(true, QStringLiteral("开始"));
    Message older = Message::make(true, QStringLiteral("早先"));
    Message resent = Message::make(true, QStringLiteral("改过"));
    resent.extras().version = 2;

    struct Row {
        const char* name;
        QString status;
        bool traced;
        Message request;
        QList<Message> messages;
        std::optional<qint64> requestVersion;
        QString expectedStatus;
        bool noted;
        QStringList steps;  // the run's record: the note offers it only when there is one
    };
    const Message later = Message::make(true, QStringLiteral("后来"));
    const QStringList read{QStringLiteral("读取 README.md")};
    // The rows show three conditions for a note on an interrupted run: it has a trace, its request
    // is the last user message, and its request version, where one is stored, is that of the
    // message. The awaitingWithoutTrace, takeoverAfterLaterRequest and permissionOtherVersion rows
    // each break one of them: the run is still interrupted, but no note is added.
    const QList<Row> rows{
        {"runningAndTraced", runstatus::running, true, request, {request}, std::nullopt, runstatus::interrupted, true, read},
        {"runningTracedWithoutRecord", runstatus::running, true, request, {request}, std::nullopt, runstatus::interrupted, true, {}},
        {"awaitingWithoutTrace", runstatus::awaitingApproval, false, request, {request}, std::nullopt, runstatus::interrupted, false, read},
        {"takeoverAfterLaterRequest", runstatus::awaitingTakeover, true, older, {older, later}, std::nullopt, runstatus::interrupted, false, read},
        {"permissionOtherVersion", runstatus::awaitingPermission, true, resent, {resent}, 1, runstatus::interrupted, false, read},
        {"sameVersion", runstatus::running, true, resent, {resent}, 2, runstatus::interrupted, true, read},
        {"completedUntouched", runstatus::completed, true, request, {request}, std::nullopt, runstatus::completed, false, read},
    };

    History history;
    for (const Row& row : rows) {
        Conversation conversation = conversationWith(row.messages, QString::fromLatin1(row.name));
        ::Run run = ::Run::make(conversation.id, QStringLiteral("t"), row.status);
        run.requestID = row.request.id;
        run.requestVersion = row.requestVersion;
        run.finishedAt = Timestamp{5};
        run.steps = row.steps;
        if (row.traced)
            run.traceUpdatedAt = traced;
        history.conversations.append(conversation);
        history.runs.append(run);
    }
    // Keeps the project migration out of this test.
    history.projects = QList<LocalProject>{};
    home.writeHistory(history);

    // The second launch reads what the first one saved. The runs are interrupted by then, so a
    // note added again would break the count of messages below.
    for (int launch = 1; launch <= 2; ++launch) {
        const auto workspace = home.open();
        const History& loaded = workspace->history();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const Row& row = rows.at(i);
            SCOPED_TRACE(std::string(row.name) + " launch " + std::to_string(launch));
            const ::Run& run = loaded.runs.at(i);
            const Conversation& conversation = loaded.conversations.at(i);
            EXPECT_EQ(run.status, row.expectedStatus);
            // Only an interrupted run with a trace ends at the trace's time, 700. The awaiting run
            // without a trace keeps 5, and so does the completed one, although it has a trace. The
            // takeover run moves to 700 even though it gets no note.
            const bool finishMoved = row.traced && row.status != runstatus::completed;
            EXPECT_EQ(run.finishedAt, finishMoved ? traced : Timestamp{5});
            ASSERT_EQ(conversation.messages.size(), row.messages.size() + (row.noted ? 1 : 0));
            if (row.noted) {
                const Message& note = conversation.messages.last();
                EXPECT_FALSE(note.fromUser);
                // Without steps there is no record to open, so the shorter text must not offer
                // one.
                EXPECT_EQ(note.text, row.steps.isEmpty() ? QStringLiteral("上次任务在应用关闭时中断。")
                                                         : QStringLiteral("上次任务在应用关闭时中断，可展开查看已收到的过程记录。"));
                EXPECT_EQ(note.runID, run.id);
                // The test's clock stands still between launches, so the note of the first launch
                // still matches in the second.
                EXPECT_EQ(note.createdAt, Timestamp::fromDateTime(home.clock.now()));
                EXPECT_FALSE(note.interrupted.has_value());
            }
        }
        // What the load changed must have reached the disk too, or the next launch would start
        // from the old state.
        EXPECT_EQ(home.storedHistory(), loaded);
    }
}

// The stored selection holds if its conversation isn't archived; otherwise the first one not
// archived is taken, or none. The active project and the folder follow the conversation selected.
TEST(WorkspaceLoad, RestoresSelectionAccessAndFolder)
{
    struct Row {
        const char* name;
        QList<bool> archived;
        int stored;  // index of the stored selection, -1 for none
        int expected;
    };
    // In storedArchived, conversation 0 is stored but archived, so 1 is expected. In allArchived
    // nothing is left to select, which -1 stands for.
    const QList<Row> rows{
        {"storedVisible", {false, false, false}, 2, 2},
        {"storedArchived", {true, false, false}, 0, 1},
        {"noneStored", {false, false}, -1, 0},
        {"allArchived", {true, true}, 0, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WorkspaceHome home;
        History history = History::fallback();
        for (qsizetype i = 0; i < row.archived.size(); ++i) {
            Conversation conversation = conversationWith({});
            conversation.archived = row.archived.at(i);
            // Each conversation has a project and folder of its own, so these show which
            // conversation the load went by.
            conversation.projectID = QUuid::createUuid();
            conversation.projectFolder = StoredUrl::fromLocalPath(QStringLiteral("/work/p%1").arg(i), true);
            history.conversations.append(conversation);
        }
        if (row.stored >= 0)
            history.selected = history.conversations.at(row.stored).id;
        // Belongs to none of the conversations: it must give way to the selected one's folder, and
        // be cleared when nothing is selected.
        history.directory = StoredUrl::fromLocalPath(QStringLiteral("/elsewhere"), true);
        history.preferredAccess = Access::full;
        home.writeHistory(history);

        const auto workspace = home.open();
        EXPECT_EQ(workspace->access(), Access::full);
        if (row.expected < 0) {
            EXPECT_FALSE(workspace->selected().has_value());
            EXPECT_FALSE(workspace->activeProjectID().has_value());
            EXPECT_FALSE(workspace->history().directory.has_value());
        } else {
            const Conversation& shown = history.conversations.at(row.expected);
            EXPECT_EQ(workspace->selected(), shown.id);
            EXPECT_EQ(workspace->activeProjectID(), shown.projectID);
            EXPECT_EQ(workspace->history().directory, shown.projectFolder);
            EXPECT_EQ(home.storedHistory().selected, shown.id);
        }
        EXPECT_EQ(home.storedHistory().preferredAccess, Access::full);
    }
}

TEST(WorkspaceLoad, ReadsTheStoredModelChoiceAndHandsItOn)
{
    WorkspaceHome home;
    // Both settings have to be in place before the workspace is opened, as the load reads them.
    home.home.defaults().setValue(StoredModelChoice::connectionKey, QStringLiteral("5CE1BA75-AF41-4074-A016-FE23418C56D9"));
    home.home.defaults().setValue(StoredModelChoice::modelKey, QStringLiteral("gpt-x"));
    // Declared before the workspace so that it outlives the callback, which holds it by reference.
    std::optional<StoredModelChoice> handed;
    WorkspaceEnvironment environment = home.environment();
    environment.restoreModelChoice = [&](Workspace&, const StoredModelChoice& stored) { handed = stored; };
    const auto workspace = home.open(environment);
    const StoredModelChoice expected{QStringLiteral("5CE1BA75-AF41-4074-A016-FE23418C56D9"), QStringLiteral("gpt-x")};
    // The choice has to arrive both ways: kept by the workspace and passed to the callback.
    EXPECT_EQ(workspace->storedModelChoice(), expected);
    EXPECT_EQ(handed, expected);
}

TEST(WorkspaceLoad, RunsTheRepairsAndSavesWhatTheyChanged)
{
    WorkspaceHome home;
    History history;  // no "projects": the migration runs and the load saves
    Message request = Message::make(true, QStringLiteral("q"));
    request.createdAt = Timestamp{1};
    Message reply = Message::make(false, QStringLiteral("a"));
    Conversation conversation = conversationWith({request, reply});
    // Made at 2, after the request at 1, and tied to no message. The load must attach it to the
    // reply, as checked below.
    OutputFile file;
    file.id = QUuid::createUuid();
    file.conversation = conversation.id;
    file.url = StoredUrl::fromLocalPath(QStringLiteral("/tmp/f"));
    file.created = Timestamp{2};
    history.conversations.append(conversation);
    history.files.append(file);
    home.writeHistory(history);

    // Records the order of the hooks. The roles hook isn't logged itself; the count in "portraits
    // 1" shows that its one profile was passed on.
    QStringList calls;
    WorkspaceEnvironment environment = home.environment();
    environment.repairs.migrateLegacyProjects = [&](History& h) {
        calls << QStringLiteral("projects");
        h.projects = QList<LocalProject>{};
    };
    environment.repairs.recoverLastRollCall = [&](History&) {
        calls << QStringLiteral("rollCall");
        return false;
    };
    environment.repairs.roles = [](const History&) {
        return QList<GPTProfile>{GPTProfile{QUuid::fromString(QStringLiteral("81111111-2222-4333-8444-555555555555")), {}, {}, {}, {}}};
    };
    // Changes the history and returns true, unlike the roll call hook, which leaves it alone and
    // returns false. The portrait must then be found in the stored file.
    environment.repairs.assignPortraits = [&](History& h, const QList<GPTProfile>& profiles) {
        calls << QStringLiteral("portraits %1").arg(profiles.size());
        h.rolePortraits = RolePortraits();
        h.rolePortraits->insert(profiles.at(0).id, *RolePortrait::fromKey(QStringLiteral("fox")));
        return true;
    };
    const auto workspace = home.open(environment);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("projects"), QStringLiteral("rollCall"), QStringLiteral("portraits 1")}));
    const History stored = home.storedHistory();
    EXPECT_EQ(stored.files.at(0).messageID, reply.id);
    EXPECT_EQ(stored.rolePortraits->value(QUuid::fromString(QStringLiteral("81111111-2222-4333-8444-555555555555"))),
              RolePortrait::fromKey(QStringLiteral("fox")));
    EXPECT_TRUE(stored.projects.has_value());
}

TEST(WorkspaceLoad, ReadsAfterAPendingWriteOfTheSameFile)
{
    WorkspaceHome home;
    History earlier = History::fallback();
    earlier.conversations.append(conversationWith({}, QStringLiteral("写到一半")));
    // Submitted without waiting for it to end. The conversation is found only if the load reads
    // the file after this write is done.
    HistoryDiskWriter::shared().submit(earlier, home.historyPath(), true);
    const auto workspace = home.open();
    ASSERT_EQ(workspace->history().conversations.size(), 1);
    EXPECT_EQ(workspace->history().conversations.at(0).title, QStringLiteral("写到一半"));
}

TEST(WorkspaceFolders, PlacesTheFilesOfEachKindOfStore)
{
    // With neither override, the history and images lie in the data folder, the projects go under
    // the documents folder, and there is no automation file.
    const auto normal = WorkspaceFolders::resolve(QStringLiteral("/d/Halvex"), QStringLiteral("/h/Documents"), std::nullopt, std::nullopt);
    EXPECT_EQ(normal.historyFile, QStringLiteral("/d/Halvex/workspace.json"));
    EXPECT_FALSE(normal.automationFile.has_value());
    EXPECT_EQ(normal.managedProjectsRoot, QStringLiteral("/h/Documents/Tamsel"));
    EXPECT_EQ(normal.chatImagesFolder, QStringLiteral("/d/Halvex/chat-images"));

    // A history file given as the third argument draws everything else into its own folder, and
    // its path is cleaned: /t/run/./h.json becomes /t/run/h.json.
    const auto test = WorkspaceFolders::resolve(QStringLiteral("/d/Halvex"), QStringLiteral("/h/Documents"),
                                                QStringLiteral("/t/run/./h.json"), std::nullopt);
    EXPECT_EQ(test.historyFile, QStringLiteral("/t/run/h.json"));
    EXPECT_EQ(test.automationFile, QStringLiteral("/t/run/automation.json"));
    EXPECT_EQ(test.managedProjectsRoot, QStringLiteral("/t/run/Tamsel"));
    EXPECT_EQ(test.chatImagesFolder, QStringLiteral("/t/run/chat-images"));

    // The fourth argument wins over the projects folder that would otherwise lie beside the
    // history file.
    const auto smoke = WorkspaceFolders::resolve(QStringLiteral("/d/Halvex"), QStringLiteral("/h/Documents"),
                                                 QStringLiteral("/t/h.json"), QStringLiteral("/s/projects"));
    EXPECT_EQ(smoke.managedProjectsRoot, QStringLiteral("/s/projects"));
}

}  // namespace

namespace {

// Replaces the whole content. A failed ASSERT here leaves only this helper, so the calling test is
// marked as failed but goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A run killed eight seconds in, its trace saved one second in: the next start
// ends it where the beat last saw it going, not at that save.
TEST(WorkspaceLoad, AKilledRunEndsWhereItsBeatLastSawItGoing)
{
    WorkspaceHome home;
    Message request = Message::make(true, QStringLiteral("开始"));
    Conversation conversation = conversationWith({request});
    ::Run run = ::Run::make(conversation.id, QStringLiteral("t"), runstatus::running);
    run.created = Timestamp::fromDateTime(home.clock.now());
    run.requestID = request.id;
    run.traceUpdatedAt = run.created.addSeconds(1);
    History history;
    history.conversations = {conversation};
    history.projects = QList<LocalProject>{};
    home.writeHistory(history);

    // The three values below are taken while the run is live and kept past the block, to be put
    // back once the workspace is gone.
    const QString beat = LiveRunsBeat::besideHistory(home.historyPath());
    QByteArray historyAtTheKill;
    QByteArray beatAtTheKill;
    QDateTime beatTimeAtTheKill;
    {
        const auto workspace = home.open();
        // The run as started, its trace saved one second in.
        workspace->modifyHistory([&](History& stored) { stored.runs.prepend(run); });
        // The save is requested and then forced out, so that the history read back below already
        // holds the running run.
        workspace->saveCoalescing();
        workspace->flushNow();
        const RunContext context = workspace->sessions().open(conversation.id, run.id, false, true);
        ASSERT_TRUE(QFileInfo(beat).isFile()) << "a live run has its beat";
        EXPECT_EQ(QFile::permissions(beat) & 0077, 0) << "the beat is the user's alone";
        // Four intervals must come to the 8 seconds checked at the end, so that figure depends on
        // intervalMs.
        home.clock.advance(4 * LiveRunsBeat::intervalMs);
        // The beat's file time is set from the test's clock, not the system's, and moves only
        // while events are pumped.
        ASSERT_TRUE(pumpUntil([&] { return QFileInfo(beat).lastModified().toUTC() == home.clock.now(); }))
            << "the beat moves on while the run goes";
        // What the disk holds at the kill: the history as saved one second in, and the beat.
        historyAtTheKill = readFile(home.historyPath());
        beatAtTheKill = readFile(beat);
        beatTimeAtTheKill = QFileInfo(beat).lastModified().toUTC();
        // Must come after the copies above: closing the run ends it and removes the beat, which a
        // kill would not do.
        workspace->sessions().close(context, false);
        EXPECT_FALSE(QFileInfo::exists(beat)) << "no beat is left once no run goes";
    }
    // The kill: what the disk held then is what the next start finds.
    writeFile(home.historyPath(), historyAtTheKill);
    // Writing gives the file the present system time, so the time kept from the kill has to be set
    // after it, on an open file.
    writeFile(beat, beatAtTheKill);
    QFile beatFile(beat);
    ASSERT_TRUE(beatFile.open(QIODevice::ReadWrite));
    ASSERT_TRUE(beatFile.setFileTime(beatTimeAtTheKill, QFileDevice::FileModificationTime));
    beatFile.close();
    // Makes sure the copy was taken before the run was closed; otherwise the load would have
    // nothing to interrupt.
    ASSERT_EQ(historydocument::decode(historyAtTheKill).runs.first().status, runstatus::running);

    // Sets the possible ends well apart: 1 second for the trace, 8 for the beat and 68 for the
    // restart itself.
    home.clock.advance(60'000);
    const auto restarted = home.open();
    const ::Run* loaded = restarted->history().run(run.id);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->status, runstatus::interrupted);
    ASSERT_TRUE(loaded->finishedAt);
    EXPECT_NEAR(loaded->finishedAt->secondsSince(run.created), 8, 0.01);
}

// The beat is read only as the small regular file it writes: a link, a
// folder or a large file in its place leaves the run ending at its save.
TEST(WorkspaceLoad, ABeatThatIsNoSmallFileOfItsOwnIsNotRead)
{
    // One line as a beat holds it: an id in upper case, without braces, ended by a line feed. It
    // is valid in every row, so a refusal can't come from the content.
    const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper() + '\n';
    struct Row {
        const char* name;
        std::function<void(const QString& beat, const QString& folder)> make;
    };
    const QList<Row> rows{
        {"link", [&](const QString& beat, const QString& folder) {
             writeFile(folder + QStringLiteral("/elsewhere"), id);
             QFile::link(folder + QStringLiteral("/elsewhere"), beat);
         }},
        {"folder", [](const QString& beat, const QString&) { QDir().mkpath(beat); }},
        {"large", [&](const QString& beat, const QString&) { writeFile(beat, id.repeated(100'000)); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WorkspaceHome home;
        const QString beat = LiveRunsBeat::besideHistory(home.historyPath());
        // A new home may lack the folder, and without it neither the link nor the file could be
        // made.
        QDir().mkpath(QFileInfo(beat).absolutePath());
        row.make(beat, QFileInfo(beat).absolutePath());
        EXPECT_FALSE(LiveRunsBeat::read(beat).has_value());
    }
    // The counterpart to the rows: the same line in a plain small file is read, so it was the kind
    // or size of the file that was refused above.
    WorkspaceHome home;
    const QString beat = LiveRunsBeat::besideHistory(home.historyPath());
    QDir().mkpath(QFileInfo(beat).absolutePath());
    writeFile(beat, id);
    const std::optional<LiveRunsBeat::Seen> seen = LiveRunsBeat::read(beat);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->runs, QList<QUuid>{QUuid::fromString(QLatin1String(id.trimmed()))});
}

}  // namespace
