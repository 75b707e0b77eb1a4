#include "WorkspaceTestSupport.h"
#include "store/AppliedFileSteps.h"
#include "store/RunStatus.h"
#include "store/SessionOperationHost.h"
#include "store/WorkspaceSessions.h"
#include "trace/OperationBookkeeping.h"

#include <gtest/gtest.h>

#include <functional>

using namespace storetest;

namespace {

// A run of a conversation, started through the sessions, taking steps as
// the tools do; what a command's layer wrote reaches the recorder made while
// the command's step was in progress.
struct StepFlow {
    WorkspaceHome home;
    std::unique_ptr<Workspace> workspace = home.open();
    QUuid conversation = QUuid::createUuid();
    QString written = home.home.path() + QStringLiteral("/project/a.txt");
    RunContext first;
    std::optional<RunContext> second;
    confinedcommand::AppliedCallback applied;

    StepFlow()
    {
        Conversation chat;
        chat.id = conversation;
        workspace->modifyHistory([&](History& history) { history.conversations.prepend(chat); });
        first = start();
    }

    RunContext start()
    {
        const ::Run run = ::Run::make(conversation, QStringLiteral("任务"), runstatus::running);
        workspace->modifyHistory([&](History& history) { history.runs.prepend(run); });
        return workspace->sessions().open(conversation, run.id, false, true);
    }
    void begin(const RunContext& context, const std::string& command)
    {
        SessionOperationHost host(*workspace, context);
        const QString text = QString::fromStdString(command);
        OperationBookkeeping::beginOperation(host, ChatOperation::shell(text, text), {}, std::nullopt);
    }
    void finish(const RunContext& context)
    {
        SessionOperationHost host(*workspace, context);
        async::runBlocking(OperationBookkeeping::finishOperation(host));
    }
    // The command's step: the recorder is made while it runs.
    void command()
    {
        begin(first, "make");
        applied = appliedfilesteps::recorder(*workspace, first, conversation);
    }
    void apply() const
    {
        applied({confinedcommand::AppliedFile{written, LayerOutcome::Written::Change::added, std::nullopt,
                                              QStringLiteral("x\n"), false}});
    }
};

using Titles = std::vector<std::string>;

Titles titles(const History& history, const QUuid& run)
{
    Titles out;
    if (const ::Run* found = history.run(run); found && found->operations) {
        for (const ChatOperation& step : *found->operations)
            out.push_back(step.title.toStdString());
    }
    return out;
}

struct LateCase {
    const char* name;
    std::function<void(StepFlow&)> flow;
    std::optional<Titles> first;  // the steps of the command's run, saved (when looked at)
    Titles second;                // those of a run started after it, if any
};

void PrintTo(const LateCase& row, std::ostream* out)
{
    *out << row.name;
}

class AppliedFileSteps : public testing::TestWithParam<LateCase> {};

// What a command's layer wrote goes into the command's run right after the
// command's step, with the run's output record, however late it comes: while
// the step runs, after the next step began, between steps, after the run
// ended, or once another run of the conversation holds its session; and
// never into that other run.
TEST_P(AppliedFileSteps, GoIntoTheCommandsRunAfterItsStep)
{
    const LateCase& row = GetParam();
    StepFlow flow;
    row.flow(flow);
    async::runBlocking(flow.workspace->flushed());

    const History stored = flow.home.storedHistory();
    if (row.first)
        EXPECT_EQ(titles(stored, flow.first.runId), *row.first);
    if (flow.second)
        EXPECT_EQ(titles(stored, flow.second->runId), row.second);
    QList<QUuid> owners;
    for (const OutputFile& file : stored.files) {
        if (file.url == StoredUrl::fromLocalPath(flow.written))
            owners.append(file.runID.value_or(QUuid()));
    }
    EXPECT_EQ(owners, QList<QUuid>{flow.first.runId});
}

const std::string make = "make";
const std::string test = "test";
const std::string wrote = QStringLiteral("命令写入了文件").toStdString();

INSTANTIATE_TEST_SUITE_P(
    Timings, AppliedFileSteps,
    testing::Values(LateCase{"whileTheStepRuns",
                             [](StepFlow& f) {
                                 f.command();
                                 f.apply();
                                 f.finish(f.first);
                             },
                             Titles{make, wrote},
                             {}},
                    LateCase{"afterTheNextStepBegan",
                             [](StepFlow& f) {
                                 f.command();
                                 f.finish(f.first);
                                 f.begin(f.first, test);
                                 f.apply();
                                 f.finish(f.first);
                             },
                             Titles{make, wrote, test},
                             {}},
                    LateCase{"betweenSteps",
                             [](StepFlow& f) {
                                 f.command();
                                 f.finish(f.first);
                                 f.apply();
                                 f.begin(f.first, test);
                                 f.finish(f.first);
                             },
                             Titles{make, wrote, test},
                             {}},
                    // A later step already saved in the run stays after the command's files.
                    LateCase{"afterALaterStepWasSaved",
                             [](StepFlow& f) {
                                 f.command();
                                 f.finish(f.first);
                                 f.begin(f.first, test);
                                 f.finish(f.first);
                                 f.apply();
                             },
                             Titles{make, wrote, test},
                             {}},
                    // A second late record follows the first, both before the later step.
                    LateCase{"twiceAfterALaterStepWasSaved",
                             [](StepFlow& f) {
                                 f.command();
                                 f.finish(f.first);
                                 f.begin(f.first, test);
                                 f.finish(f.first);
                                 f.apply();
                                 f.apply();
                             },
                             Titles{make, wrote, wrote, test},
                             {}},
                    LateCase{"afterALaterStepWasSavedAndTheRunEnded",
                             [](StepFlow& f) {
                                 f.command();
                                 f.finish(f.first);
                                 f.begin(f.first, test);
                                 f.finish(f.first);
                                 f.workspace->sessions().close(f.first, true);
                                 f.apply();
                             },
                             Titles{make, wrote, test},
                             {}},
                    LateCase{"afterTheRunEnded",
                             [](StepFlow& f) {
                                 f.command();
                                 f.finish(f.first);
                                 f.workspace->sessions().close(f.first, true);
                                 f.apply();
                             },
                             Titles{make, wrote},
                             {}},
                    LateCase{"whileAnotherRunHoldsTheSession",
                             [](StepFlow& f) {
                                 f.command();
                                 f.finish(f.first);
                                 f.second = f.start();
                                 f.begin(*f.second, test);
                                 f.apply();
                                 f.finish(*f.second);
                             },
                             Titles{make, wrote},
                             {test}},
                    // The command's step is still in progress when another
                    // run takes the session: what was parked for it stays out
                    // of that run.
                    LateCase{"parkedWhenAnotherRunTakesTheSession",
                             [](StepFlow& f) {
                                 f.command();
                                 f.apply();
                                 f.second = f.start();
                                 f.begin(*f.second, test);
                                 f.finish(*f.second);
                             },
                             std::nullopt,
                             {test}}),
    [](const testing::TestParamInfo<LateCase>& info) { return std::string(info.param.name); });

}  // namespace
