// The throwaway home of a session ends what the session left running before
// its folders go, so nothing started in it makes them again.
#include "support/SessionHome.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>


namespace {

// Whether pid is a live process (not gone, not a zombie left for its reaper).
bool running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && line[close + 2] != 'Z';
}

}  // namespace

TEST(SessionHome, EndsWhatTheSessionLeftRunningBeforeItsFoldersGo)
{
    QString root;
    qint64 pid = 0;
    {
        SessionHome home;
        ASSERT_TRUE(home.ready());
        root = home.root();
        // A detached child that would make the runtime folder again, as a late
        // daemon or browser of the session does, and one that ignores the request to end.
        QProcess child;
        child.setProgram(QStringLiteral("sh"));
        child.setArguments({QStringLiteral("-c"), QStringLiteral("trap '' TERM; while :; do mkdir -p \"$XDG_RUNTIME_DIR\"; sleep 0.05; done")});
        child.setProcessEnvironment(home.environment(QStringLiteral("pw")));
        ASSERT_TRUE(child.startDetached(&pid));
        QThread::msleep(200);
        ASSERT_TRUE(running(pid));
        const QStringList ended = home.endLeftovers();
        EXPECT_TRUE(ended.contains(QStringLiteral("sh"))) << ended.join(u' ').toStdString();
        EXPECT_FALSE(running(pid)) << "still running";
    }
    QThread::msleep(300);
    EXPECT_FALSE(QFileInfo::exists(root)) << root.toStdString();
}
