// The workbench's derived values: which candidate and operations it shows,
// its test scope, its verification records and when a test is out of date.
#include "ui/inspector/WorkbenchModel.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Checks the values WorkbenchModel derives from its fields, without a window or a running test.
// Three helpers build the input: command() makes a shell operation that counts as finished when
// given an exit code, candidate() a draft with one operation named after its slot, and dualDraft()
// a model whose run holds its own operation and the drafts A and B. The tests set fields directly,
// and several ask the same model again after a change, so the order of those steps matters.
ChatOperation command(const QString& detail, std::optional<qint32> exitCode = std::nullopt)
{
    ChatOperation operation;
    operation.id = QUuid::createUuid();
    operation.title = QStringLiteral("运行测试");
    operation.detail = detail;
    operation.isShell = true;
    operation.exitCode = exitCode;
    // Without an exit code the state keeps its default, which the tests use for a command still
    // running.
    if (exitCode)
        operation.state = ChatOperation::State::applied;
    return operation;
}

StudioDraftCandidate candidate(const QString& slot)
{
    StudioDraftCandidate c;
    c.slot = slot;
    c.displayName = QStringLiteral("模型 ") + slot;
    c.operations = {command(QStringLiteral("draft ") + slot)};
    return c;
}

WorkbenchModel dualDraft(std::optional<QString> adopted)
{
    WorkbenchModel model;
    ::Run run = Run::make(QUuid::createUuid(), {}, {});
    // The details tell the sources apart: "own" comes from the run, "draft A" or "draft B" from a
    // candidate.
    run.operations = QList<ChatOperation>{command(QStringLiteral("own"))};
    StudioDualDraftResult draft;
    draft.candidateA = candidate(QStringLiteral("A"));
    draft.candidateB = candidate(QStringLiteral("B"));
    draft.adoptedSlot = adopted;
    run.extras().dualDraft = draft;
    model.run = run;
    model.projectFolder = QUrl::fromLocalFile(QStringLiteral("/p"));
    return model;
}

TEST(WorkbenchModel, TheLensPicksTheCandidateAndWhatIsShown)
{
    struct Row {
        const char* name;
        std::optional<QString> adopted, requestSlot, lens;
        QString shown;
        bool staging;
    };
    // The lens beats the request slot, the adopted draft is the default and A the fallback.
    // Staging means that the slot shown is not the adopted one. In the last row the lens gives A
    // and A is adopted, so staging is false although the request names B.
    const Row rows[] = {
        {"nothing_adopted_shows_a_staged", std::nullopt, std::nullopt, std::nullopt, QStringLiteral("A"), true},
        {"the_adopted_one_by_default", QStringLiteral("B"), std::nullopt, std::nullopt, QStringLiteral("B"), false},
        {"a_lens_on_the_other", QStringLiteral("B"), std::nullopt, QStringLiteral("A"), QStringLiteral("A"), true},
        {"the_request_slot", std::nullopt, QStringLiteral("B"), std::nullopt, QStringLiteral("B"), true},
        {"the_lens_over_the_request", QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("A"), false},
    };
    for (const Row& row : rows) {
        WorkbenchModel model = dualDraft(row.adopted);
        if (row.requestSlot)
            model.request = StudioRequest::make(StudioMode::review, row.requestSlot);
        model.lensSlot = row.lens;
        EXPECT_EQ(model.candidateSlot(), row.shown) << row.name;
        EXPECT_EQ(model.staging(), row.staging) << row.name;
        // value(0) gives a default operation for an empty list, so an empty result fails the
        // comparison instead of reading out of range.
        const QString firstDetail = model.displayedOps().value(0).detail;
        EXPECT_EQ(firstDetail, row.staging ? QStringLiteral("draft ") + row.shown : QStringLiteral("own")) << row.name;
        // A staged draft has no test scope, even though dualDraft() sets both a folder and a run.
        EXPECT_EQ(model.scope().has_value(), !row.staging) << row.name;
    }
    // A slot that names no candidate: nothing shown, staged only when one was adopted.
    WorkbenchModel odd = dualDraft(QStringLiteral("A"));
    odd.lensSlot = QStringLiteral("C");
    EXPECT_FALSE(odd.candidate());
    EXPECT_TRUE(odd.staging());
    EXPECT_TRUE(odd.displayedOps().isEmpty());
}

TEST(WorkbenchModel, ScopeTakesTheFolderTheSelectedConversationAndTheRun)
{
    WorkbenchModel model;
    EXPECT_FALSE(model.scope()) << "no folder";
    // With no project folder the root stands in for it, and with no selection the run's own
    // conversation is used.
    model.roots = {QUrl::fromLocalFile(QStringLiteral("/r"))};
    ::Run run = Run::make(QUuid::createUuid(), {}, {});
    model.run = run;
    EXPECT_EQ(model.scope(), (StudioTestScope{QStringLiteral("/r"), run.conversation, run.id}));
    // From here both fallbacks give way: /p replaces /r, and the selected conversation replaces
    // the run's. The run id stays.
    model.projectFolder = QUrl::fromLocalFile(QStringLiteral("/p"));
    const QUuid selected = QUuid::createUuid();
    model.selectedConversation = selected;
    EXPECT_EQ(model.scope(), (StudioTestScope{QStringLiteral("/p"), selected, run.id}));
}

TEST(WorkbenchModel, RecordsAddTheLiveStepOnceAndTheScopesTestRuns)
{
    StudioTestRuns tests;
    WorkbenchModel model;
    ::Run run = Run::make(QUuid::createUuid(), {}, {});
    ChatOperation last = command(QStringLiteral("npm test"), 0);
    ChatOperation write;
    write.id = QUuid::createUuid();
    write.detail = QStringLiteral("write_file");
    // The write step is no shell command, so only "npm test" becomes a record of this run.
    run.operations = QList<ChatOperation>{write, last};
    model.run = run;
    model.currentOperation = last;
    ASSERT_EQ(model.records(tests).size(), 1) << "the current step that is already last is not added twice";
    model.currentOperation = write;
    EXPECT_EQ(model.records(tests).size(), 1) << "a step that is no command is never added";
    // A new command with its own id: "npm test" from the run plus "pytest" makes two. The tests
    // object is empty and adds none.
    model.currentOperation = command(QStringLiteral("pytest"));
    EXPECT_EQ(model.records(tests).size(), 2);
}

TEST(WorkbenchModel, ALiveTestNeverNeedsARetestAFinishedOneDoesAfterARollback)
{
    StudioTestRuns tests;
    WorkbenchModel model;
    model.projectFolder = QUrl::fromLocalFile(QStringLiteral("/p"));
    ChatOperation running = command(QStringLiteral("pytest"));
    // The rollback stays in place for both halves, so the exit code decides: none here, 0 below.
    model.history = StudioVerification::history({running});
    model.rolledBack.insert(QStringLiteral("/p/a.py"));
    EXPECT_FALSE(model.needsRetest(tests));
    ChatOperation finished = command(QStringLiteral("pytest"), 0);
    model.history = StudioVerification::history({finished});
    EXPECT_TRUE(model.needsRetest(tests)) << "rolled back here, and the test has no start time";
    // The same finished test is up to date again, so the rollback alone had called for the retest.
    model.rolledBack.clear();
    EXPECT_FALSE(model.needsRetest(tests));
}

TEST(WorkbenchModel, APreviewChoiceIsKeptByPathAndReadByAUniqueName)
{
    auto item = [](const QString& path) {
        InspectorFileItem i;
        i.preview.fileName = QFileInfo(path).fileName();
        i.filePath = path;
        if (path.startsWith(u'/'))
            i.url = QUrl::fromLocalFile(path);
        return i;
    };
    WorkbenchModel model;
    const InspectorFileItem a = item(QStringLiteral("/p/a/index.html")), b = item(QStringLiteral("/p/b/index.html"));
    const InspectorFileItem lone = item(QStringLiteral("/p/page.html"));
    model.items = {a, b, lone};
    // Stored under /p/a/index.html. Two items are named index.html, so b finds nothing by that
    // name.
    model.setChoice(a, true);
    EXPECT_EQ(model.choice(a), true);
    EXPECT_FALSE(model.choice(b)) << "a shared name is never read";
    // A bare name stored by an item without location is read for a unique file name.
    model.manualChoices.insert(QStringLiteral("page.html"), false);
    // An empty optional does not equal false, so this proves a stored choice. EXPECT_FALSE on a
    // choice proves that there is none.
    EXPECT_EQ(model.choice(lone), false);
    // Both keys have to go: if only the path were cleared, the bare name page.html would still
    // answer false.
    model.setChoice(lone, std::nullopt);
    EXPECT_FALSE(model.choice(lone)) << "clearing also drops the bare name";
    EXPECT_FALSE(model.manualChoices.contains(QStringLiteral("page.html")));
}

}  // namespace
