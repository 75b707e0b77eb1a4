#include "WorkspaceTestSupport.h"
#include "store/RunProgress.h"
#include "store/RunStatus.h"
#include "store/WorkspaceSessions.h"

#include <QCoreApplication>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace storetest;

namespace {

// A loaded workspace over the app's own writer with one conversation and
// finished runs, enough of them for the writer to encode on several threads.
struct RunsHome : WorkspaceHome {
    std::unique_ptr<Workspace> workspace = open();
    QUuid conversation = QUuid::createUuid();

    explicit RunsHome(int finishedRuns)
    {
        Conversation record;
        record.id = conversation;
        record.title = QStringLiteral("对话");
        workspace->modifyHistory([&](History& history) {
            history.conversations.prepend(record);
            for (int i = 0; i < finishedRuns; ++i) {
                ::Run done = ::Run::make(conversation, QStringLiteral("旧任务 %1").arg(i), runstatus::completed);
                done.steps = {QStringLiteral("读取文件"), QStringLiteral("运行命令")};
                history.runs.prepend(done);
            }
        });
    }
    // A new run; savedFirst saves the history holding it before its session opens.
    RunContext start(bool savedFirst)
    {
        const ::Run run = ::Run::make(conversation, QStringLiteral("任务"), runstatus::running);
        workspace->modifyHistory([&](History& history) { history.runs.prepend(run); });
        if (savedFirst)
            workspace->saveCoalescing();
        return workspace->sessions().open(conversation, run.id, false, true);
    }
};

}  // namespace

// Runs one after another, each step saving the whole history: the file
// holds every step of every run in order, whether a step comes while the
// writer still holds the previous save, after it let go of it, or right
// after a save taken before the run's session opened.
TEST(RunProgress, EveryStepReachesTheFileWhileTheWriterSaves)
{
    struct Row {
        const char* name;
        int finishedRuns;
        bool savedBeforeEachRun;          // each run's record is saved before its session opens
        std::chrono::microseconds pause;  // before each step, events not run
        bool runEvents;                   // the saves' ends are taken in between
    };
    const Row rows[] = {
        {"back to back", 4, false, std::chrono::microseconds(0), false},
        {"after the writer let go of the save", 4, false, std::chrono::microseconds(3000), false},
        {"after the save's end was taken", 4, false, std::chrono::microseconds(3000), true},
        {"after a save taken with no run current", 4, true, std::chrono::microseconds(3000), false},
        {"a history encoded on several threads", 120, true, std::chrono::microseconds(3000), false},
    };
    constexpr int runs = 8;
    constexpr int steps = 30;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunsHome home(row.finishedRuns);
        QList<QUuid> started;
        for (int r = 0; r < runs; ++r) {
            const RunContext context = home.start(row.savedBeforeEachRun);
            started.append(context.runId);
            for (int i = 0; i < steps; ++i) {
                if (row.pause.count())
                    std::this_thread::sleep_for(row.pause);
                runprogress::update(*home.workspace, context, QStringLiteral("步骤 %1").arg(i),
                                    QStringLiteral("第 %1 任务第 %2 步").arg(r).arg(i));
                if (row.runEvents)
                    QCoreApplication::processEvents();
            }
            home.workspace->sessions().close(context, true);
        }
        async::runBlocking(home.workspace->persist());
        const History stored = home.storedHistory();
        EXPECT_EQ(stored.runs.size(), row.finishedRuns + runs);
        for (int r = 0; r < runs; ++r) {
            const ::Run* run = stored.run(started.at(r));
            ASSERT_NE(run, nullptr);
            QStringList expected;
            for (int i = 0; i < steps; ++i)
                expected.append(QStringLiteral("第 %1 任务第 %2 步").arg(r).arg(i));
            EXPECT_EQ(run->steps, expected);
            EXPECT_EQ(run->status, QStringLiteral("步骤 %1").arg(steps - 1));
        }
    }
}
