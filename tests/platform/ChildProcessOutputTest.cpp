#include "base/Async.h"
#include "platform/ChildProcess.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A child writing faster than its handler takes the output in: a wake-up
// reads only for a bounded time, so the loop's timers run between chunks,
// and every byte still reaches the handler in order. What is left in the
// pipe when the child exits (at most the pipe's size) is read at once.
TEST(ChildProcessOutput, ASlowHandlerLetsTheLoopRunAndLosesNothing)
{
    ChildProcess child;
    QByteArray output;
    bool ticked = true;
    int inARow = 0;
    int mostInARow = 0;
    child.setOutputHandler([&](QByteArrayView chunk) {
        output.append(chunk);
        if (child.isRunning()) {
            inARow = ticked ? 1 : inARow + 1;
            ticked = false;
            mostInARow = std::max(mostInARow, inARow);
        }
        QElapsedTimer busy;
        busy.start();
        while (busy.elapsed() < 4) {
        }
    });
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] { ticked = true; });
    tick.start();
    ChildProcess::Launch launch;
    launch.program = QStringLiteral("/bin/sh");
    launch.arguments = {QStringLiteral("-c"), QStringLiteral("seq 200000")};
    child.start(launch);
    async::runBlocking(child.waitFinished());
    QByteArray expected;
    for (int i = 1; i <= 200000; ++i)
        expected += QByteArray::number(i) + '\n';
    EXPECT_EQ(output, expected);
    // 4 ms a chunk within a budget of 16 ms, and the chunk that passes it.
    EXPECT_LE(mostInARow, 6);
    EXPECT_GT(mostInARow, 0);
}

}  // namespace
