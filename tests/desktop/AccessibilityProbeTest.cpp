#include "desktop/DesktopPermissionStore.h"
#include "desktop/EnvironmentGrounding.h"

#include "support/ChildTestRun.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const QString busName = QStringLiteral("org.a11y.Bus");

bool busRunning()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(busName).value();
}

void childBody()
{
    ASSERT_FALSE(busRunning()) << "the fresh session starts with no accessibility bus";
    // What the environment note and the permission view read at the start.
    EXPECT_FALSE(EnvironmentGrounding::systemSources().accessibility());
    EXPECT_FALSE(DesktopPermissionStore::systemOperations().granted(DesktopPermission::accessibility));
    EXPECT_FALSE(busRunning()) << "reading the status started the accessibility bus";
    // The user's request does start it.
    DesktopPermissionStore::systemOperations().request(DesktopPermission::accessibility);
    const QDeadlineTimer deadline(20000);
    while (!EnvironmentGrounding::systemSources().accessibility() && !deadline.hasExpired())
        QThread::msleep(50);
    EXPECT_TRUE(busRunning());
    EXPECT_TRUE(EnvironmentGrounding::systemSources().accessibility());
}

}  // namespace

// A session whose accessibility bus is not running keeps it so while the app
// only reads whether access is granted; the user's request starts it.
TEST(AccessibilityProbe, ReadingTheStatusStartsNoBusAndTheRequestDoes)
{
    if (qgetenv("TAMSEL_A11Y_PROBE_CHILD") == "probe") {
        childBody();
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty() ||
        !QFile::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher")))
        GTEST_SKIP() << "dbus-run-session or the accessibility bus launcher is missing";
    QTemporaryDir home;
    ChildTestRun child(home.path(), QStringLiteral("TAMSEL_A11Y_PROBE_CHILD"), QStringLiteral("probe"));
    child.environment().remove(QStringLiteral("DISPLAY"));
    const ChildTestRun::Outcome outcome = child.underSessionBus(false, 120000);
    EXPECT_EQ(outcome.status, QProcess::NormalExit);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
    EXPECT_TRUE(outcome.output.contains("[  PASSED  ] 1 test")) << outcome.output.toStdString();
}
