/*
 * Starts a shell with two sleeping children and checks that descendants() lists exactly these
 * three processes, without the caller, and lists none once they are killed.
 */
#include "support/Descendants.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>

// What a test program kills as it ends: its children and theirs, found
// through /proc, including a process whose name holds spaces and parentheses.
TEST(Descendants, FindsChildrenAndGrandchildren)
{
    QTemporaryDir folder;
    // The kernel's stat line puts the process name in parentheses, so a parser that stops at the
    // first closing one would read the wrong fields for this name.
    const QString odd = folder.filePath(QStringLiteral("odd) (x"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), odd));
    QProcess shell;
    // With -c, the argument after the script becomes $0, so the path needs no escaping inside the
    // script. The final wait keeps the shell alive as the parent of both sleeps.
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sleep 60 & \"$0\" 60 & wait"), odd});
    ASSERT_TRUE(shell.waitForStarted());
    const pid_t shellPid = pid_t(shell.processId());
    std::vector<pid_t> found;
    QElapsedTimer waited;
    waited.start();
    // waitForStarted() covers the shell only; its sleeps are forked later, so early looks may find
    // fewer than three.
    while (waited.elapsed() < 5000) {
        found = descendants();
        if (found.size() >= 3)
            break;
        QThread::msleep(20);
    }
    EXPECT_NE(std::find(found.begin(), found.end(), shellPid), found.end());
    EXPECT_EQ(found.size(), 3u) << "the shell and its two sleeps";
    EXPECT_EQ(std::find(found.begin(), found.end(), getpid()), found.end());
    for (pid_t pid : found)
        kill(pid, SIGKILL);
    EXPECT_TRUE(shell.waitForFinished(5000));
    QElapsedTimer gone;
    gone.start();
    while (!descendants().empty() && gone.elapsed() < 5000)
        QThread::msleep(20);
    EXPECT_TRUE(descendants().empty());
}
