/*
 * Checks which file the live inspector follows while a run is writing. The first tests feed
 * hand-made inputs to the selection and expect a run id with a path, or no target. A file in
 * preparation comes first, then the current operation, then the last one, provided the chat area
 * shows a run that was not closed by hand. The last test reads the target off a loaded workspace
 * and changes selection, area and session step by step, so its statements depend on their order.
 */
#include "inspector/LiveInspectorTarget.h"

#include "InspectorFixtures.h"

#include <gtest/gtest.h>

using namespace inspectortest;

namespace {

// Random ids are enough, since the tests compare them solely for being the same or different.
const QUuid runA = QUuid::createUuid();
const QUuid runB = QUuid::createUuid();

// Leaves filePath unset, the state in which a name is known but no full path yet.
OperationCodePreview nameOnly(const QString& name)
{
    OperationCodePreview preview;
    preview.fileName = name;
    return preview;
}

// Baseline that yields a target; each row changes just what it is about, so a different outcome
// comes from that change.
LiveInspectorTarget::Inputs writing()
{
    LiveInspectorTarget::Inputs inputs;
    inputs.chatArea = true;
    inputs.visibleRun = runA;
    inputs.directory = QUrl::fromLocalFile(QStringLiteral("/p"));
    inputs.preparing = nameOnly(QStringLiteral("index.html"));
    return inputs;
}

// An operation with no file preview, used to show that such a step offers nothing to follow.
ChatOperation shellStep()
{
    ChatOperation operation;
    operation.id = QUuid::createUuid();
    operation.isShell = true;
    return operation;
}

TEST(LiveInspectorTarget, FollowsTheFileBeingWritten)
{
    // The change is applied to fresh inputs, and an empty target means the inspector has nothing
    // to show.
    struct Row {
        const char* name;
        std::function<void(LiveInspectorTarget::Inputs&)> change;
        std::optional<LiveInspectorTarget> target;
    };
    const Row rows[] = {
        {"PreparedNameIsNormalisedNotResolved", [](auto&) {}, LiveInspectorTarget{runA, QStringLiteral("index.html")}},
        {"PreparedPathIsResolved",
         [](auto& in) { in.preparing->filePath = QStringLiteral("/p/./web/index.html"); },
         LiveInspectorTarget{runA, QStringLiteral("/p/web/index.html")}},
        {"OtherArea", [](auto& in) { in.chatArea = false; }, std::nullopt},
        {"NoVisibleRun", [](auto& in) { in.visibleRun.reset(); }, std::nullopt},
        {"ClosedByHand", [](auto& in) { in.manuallyClosedRun = runA; }, std::nullopt},
        {"ClosedForAnotherRun", [](auto& in) { in.manuallyClosedRun = runB; },
         LiveInspectorTarget{runA, QStringLiteral("index.html")}},
        {"CurrentOperationNext",
         [](auto& in) {
             in.preparing.reset();
             // The relative name is joined to the directory, so app.js under /p gives /p/app.js.
             // The last operation is set as well, to prove that the current one wins.
             in.currentOperation = operationOf(writePreview(QStringLiteral("app.js"), {}), std::nullopt);
             in.lastOperation = operationOf(writePreview(QStringLiteral("/p/old.txt"), {}));
         },
         LiveInspectorTarget{runA, QStringLiteral("/p/app.js")}},
        {"LastOperationOfTheRun",
         [](auto& in) {
             in.preparing.reset();
             in.lastOperation = operationOf(writePreview(QStringLiteral("/p/old.txt"), {}));
         },
         LiveInspectorTarget{runA, QStringLiteral("/p/old.txt")}},
        {"LastOperationWithoutPreview",
         [](auto& in) {
             in.preparing.reset();
             in.lastOperation = shellStep();
         },
         std::nullopt},
        {"CurrentWithoutPreviewFallsToLast",
         [](auto& in) {
             in.preparing.reset();
             // A current step without a preview does not end the search; the last operation is
             // still consulted.
             in.currentOperation = shellStep();
             in.lastOperation = operationOf(writePreview(QStringLiteral("/p/old.txt"), {}));
         },
         LiveInspectorTarget{runA, QStringLiteral("/p/old.txt")}},
    };
    for (const Row& row : rows) {
        LiveInspectorTarget::Inputs inputs = writing();
        row.change(inputs);
        const std::optional<LiveInspectorTarget> target = LiveInspectorTarget::from(inputs);
        // Must stop on a mismatch, as row.target is dereferenced below whenever a target exists.
        ASSERT_EQ(target.has_value(), row.target.has_value()) << row.name;
        if (target) {
            EXPECT_EQ(target->runID, row.target->runID) << row.name;
            EXPECT_EQ(target->path, row.target->path) << row.name;
        }
    }
}

TEST(LiveInspectorTarget, EqualWhileTheSameFileStreams)
{
    LiveInspectorTarget::Inputs first = writing();
    LiveInspectorTarget::Inputs later = writing();
    // Growing content leaves the target equal, so streaming alone does not look like a change of
    // file.
    later.preparing->content = QStringLiteral("<p>more</p>");
    EXPECT_EQ(LiveInspectorTarget::from(first), LiveInspectorTarget::from(later));
    // The path goes from index.html to /p/index.html, and the two compare as different although
    // the name is the same.
    later.preparing->filePath = QStringLiteral("/p/index.html");
    EXPECT_NE(LiveInspectorTarget::from(first), LiveInspectorTarget::from(later))
        << "a full path changes the target once";
}

}  // namespace

#include "store/RunStatus.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "support/LoadedWorkspace.h"
#include "support/TempHome.h"

namespace {

// The target read off a workspace with a run of the selected conversation.
TEST(LiveInspectorTarget, OfAWorkspace)
{
    // Declared before the workspace so that it is destroyed after it.
    TempHome home;
    std::unique_ptr<Workspace> workspace = testsupport::loadedWorkspace(testsupport::workspaceEnvironment(home));
    Conversation conversation;
    conversation.id = QUuid::createUuid();
    conversation.projectFolder = StoredUrl::fromLocalPath(QStringLiteral("/p"));
    ::Run run = ::Run::make(conversation.id, QStringLiteral("写页面"), runstatus::running);
    // A relative name, so the expected /p/a.txt also proves that the conversation's project folder
    // was used.
    run.operations = QList<ChatOperation>{operationOf(writePreview(QStringLiteral("a.txt"), {}))};
    workspace->modifyHistory([&](History& history) {
        history.conversations.prepend(conversation);
        history.runs.prepend(run);
    });
    // The run needs an open session besides its history entry; closing this context at the end
    // removes the target.
    RunContext context = workspace->sessions().open(conversation.id, run.id, false, true);

    EXPECT_FALSE(LiveInspectorTarget::of(*workspace, std::nullopt)) << "the run's conversation is not selected";
    workspace->setSelected(conversation.id);
    EXPECT_EQ(LiveInspectorTarget::of(*workspace, std::nullopt), (LiveInspectorTarget{run.id, QStringLiteral("/p/a.txt")}))
        << "the run's last operation, resolved in the project folder";
    // The second argument is the run closed by hand; naming this run suppresses its target.
    EXPECT_FALSE(LiveInspectorTarget::of(*workspace, run.id));
    workspace->setArea(Area::projects);
    EXPECT_FALSE(LiveInspectorTarget::of(*workspace, std::nullopt));
    // Back to chat first, so that the final missing target is due to the closed session and not to
    // the area.
    workspace->setArea(Area::chat);
    workspace->sessions().close(context, true);
    EXPECT_FALSE(LiveInspectorTarget::of(*workspace, std::nullopt)) << "the run ended";
}

}  // namespace
