#include "base/Async.h"
#include "platform/ChildProcess.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace {

// Input larger than a pipe holds reaches the child whole; standard error is gone.
TEST(ChildProcessInput, IsWrittenWholeWhileTheChildReadsAndErrorsAreDiscarded)
{
    ChildProcess child;
    QByteArray output;
    child.setOutputHandler([&output](QByteArrayView chunk) { output.append(chunk); });
    ChildProcess::Launch launch;
    launch.program = QStringLiteral("/bin/sh");
    launch.arguments = {QStringLiteral("-c"), QStringLiteral("echo noise >&2; cat")};
    launch.inputPipe = true;
    launch.discardErrors = true;
    child.start(launch);
    QByteArray input(1 << 20, 'x');
    input.append("end");
    EXPECT_TRUE(async::runBlocking(child.writeInput(input)));
    EXPECT_TRUE(child.closeInput());
    async::runBlocking(child.waitFinished());
    EXPECT_EQ(child.exitStatus(), 0);
    EXPECT_EQ(output, input);
}

TEST(ChildProcessInput, FailsOnceTheChildIsGone)
{
    ChildProcess child;
    ChildProcess::Launch launch;
    launch.program = QStringLiteral("/bin/true");
    launch.inputPipe = true;
    child.start(launch);
    async::runBlocking(child.waitExited());
    EXPECT_FALSE(async::runBlocking(child.writeInput(QByteArray(1 << 17, 'x'))));
    EXPECT_TRUE(child.closeInput());
    EXPECT_FALSE(async::runBlocking(child.writeInput("late")));
}

}  // namespace
