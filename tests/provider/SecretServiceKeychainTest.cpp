/*
 * Runs the Secret Service keychain against real session buses: one with an unlocked keyring, one
 * unlocked late, one that is absent and one that never answers. Each test has two roles, chosen by
 * an environment variable. The parent prepares a temporary home and the environment, then starts a
 * child run; the child finds the variable set, makes the keychain calls and returns. The parent
 * judges it by exit code and printed summary, so the bus and home of a test stay apart from those
 * of the other tests.
 */
#include "platform/KeychainStatus.h"
#include "platform/SecretServiceKeychain.h"
#include "platform/SessionBus.h"
#include "support/ChildTestRun.h"
#include "support/KeychainCalls.h"

#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// The tests use one service and account pair, but each has its own temporary home, so no item
// carries over between them.
const QString service = QStringLiteral("com.halvex.desktop.api-key");
const QString account = QStringLiteral("6F1C2E1A-0C39-4B43-9E7D-1F6C9A4B2D10");

// A read, a write and a removal each fail, reported as no Secret Service.
void everyCallFailsAsUnavailable()
{
    SecretServiceKeychain keychain;
    // Each call has its own try inside the loop, so a failing read does not keep the write and
    // removal from being tested.
    for (int step = 0; step < 3; ++step) {
        try {
            if (step == 0)
                keychaincalls::read(keychain, service, account);
            else if (step == 1)
                keychaincalls::write(keychain, service, account, "sk");
            else
                keychaincalls::remove(keychain, service, account);
            // Reached only if the call returned. ADD_FAILURE records that and lets the next step
            // run.
            ADD_FAILURE() << "step " << step << " did not fail";
        } catch (const KeychainFailure& failure) {
            EXPECT_EQ(failure.status(), keychainstatus::notAvailable) << failure.detail().toStdString();
        }
    }
}

TEST(SecretServiceKeychain, StoresReadsAndRemovesItemsInGnomeKeyring)
{
    // The child's role. It must return before the code below, which would otherwise start another
    // child from within the child.
    if (qgetenv("TAMSEL_KEYRING_CHILD") == "keyring") {
        SecretServiceKeychain keychain;
        // A missing item reads as nullopt and not as a failure. This also shows that the keyring
        // starts empty.
        EXPECT_EQ(keychaincalls::read(keychain, service, account), std::nullopt);
        keychaincalls::write(keychain, service, account, "sk-one");
        EXPECT_EQ(keychaincalls::read(keychain, service, account), QByteArray("sk-one"));
        // Writing the same service and account again replaces the value.
        keychaincalls::write(keychain, service, account, "sk-two");
        EXPECT_EQ(keychaincalls::read(keychain, service, account), QByteArray("sk-two"));
        // The same account under another service must not be found, so both parts belong to the
        // key.
        EXPECT_EQ(keychaincalls::read(keychain, QStringLiteral("com.halvex.desktop.mcp"), account), std::nullopt);
        keychaincalls::remove(keychain, service, account);
        EXPECT_EQ(keychaincalls::read(keychain, service, account), std::nullopt);
        // Removing an item that is already gone must not throw.
        keychaincalls::remove(keychain, service, account);
        return;
    }
    if (!ChildTestRun::keyringInstalled())
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is missing";
    // Declared before the child, so the directory outlives the run that uses it.
    QTemporaryDir home;
    const ChildTestRun child(home.path(), QStringLiteral("TAMSEL_KEYRING_CHILD"), QStringLiteral("keyring"));
    const ChildTestRun::Outcome outcome = child.underSessionBus(true, 60000);
    EXPECT_EQ(outcome.status, QProcess::NormalExit);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
    // Exit code 0 alone is not enough: a run that skipped its test or matched none ends with 0 as
    // well. The summary proves that one test really passed.
    EXPECT_TRUE(outcome.output.contains("[  PASSED  ] 1 test")) << outcome.output.toStdString();
}

// No usable collection at first (the keyring is not unlocked, no prompt can
// show): saving fails. Once the keyring is unlocked, the next save works
// without a restart.
TEST(SecretServiceKeychain, AKeyringUnlockedAfterStartIsUsed)
{
    if (qgetenv("TAMSEL_KEYRING_CHILD") == "later") {
        // This one object is used before and after the unlocking. A new one would not show that
        // the program can go on without a restart.
        SecretServiceKeychain keychain;
        // Any KeychainFailure will do here; only a successful write is wrong.
        try {
            keychaincalls::write(keychain, service, account, "sk-early");
            ADD_FAILURE() << "saved without a usable keyring";
        } catch (const KeychainFailure&) {
        }
        QProcess unlock;
        // The shell takes the password from PW in its environment. printf adds no newline, which
        // would otherwise become part of the password, and --replace lets the new daemon take over
        // from the running one.
        unlock.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                            QStringLiteral("printf %s \"$PW\" | gnome-keyring-daemon --replace --unlock "
                                                           "--components=secrets >/dev/null 2>&1")});
        ASSERT_TRUE(unlock.waitForFinished(30000));
        ASSERT_EQ(unlock.exitCode(), 0);
        // The new daemon takes the bus name as it starts.
        std::optional<QString> failure;
        // Up to 50 attempts with pauses of 100 ms give the new daemon about five seconds to appear
        // on the bus.
        for (int attempt = 0; attempt < 50; ++attempt) {
            try {
                keychaincalls::write(keychain, service, account, "sk-later");
                // Clears the error of an earlier attempt, so that an empty failure means the write
                // went through.
                failure.reset();
                break;
            } catch (const KeychainFailure& error) {
                // Keeps the latest reason, which the assertion below prints if all attempts fail.
                failure = error.detail();
                QThread::msleep(100);
            }
        }
        ASSERT_FALSE(failure) << failure->toStdString();
        EXPECT_EQ(keychaincalls::read(keychain, service, account), QByteArray("sk-later"));
        return;
    }
    if (!ChildTestRun::keyringInstalled())
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is missing";
    QTemporaryDir home;
    ChildTestRun child(home.path(), QStringLiteral("TAMSEL_KEYRING_CHILD"), QStringLiteral("later"));
    // No display: the keyring cannot ask for its password.
    child.environment().remove(QStringLiteral("DISPLAY"));
    child.environment().remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The first argument is false here, unlike in the test above, because this child has to begin
    // without a usable keyring.
    const ChildTestRun::Outcome outcome = child.underSessionBus(false, 60000);
    EXPECT_EQ(outcome.status, QProcess::NormalExit);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
    EXPECT_TRUE(outcome.output.contains("[  PASSED  ] 1 test")) << outcome.output.toStdString();
}

TEST(SecretServiceKeychain, WithoutASecretServiceEveryCallFailsAsUnavailable)
{
    if (qgetenv("TAMSEL_KEYRING_CHILD") == "absent") {
        everyCallFailsAsUnavailable();
        return;
    }
    QTemporaryDir home;
    ChildTestRun child(home.path(), QStringLiteral("TAMSEL_KEYRING_CHILD"), QStringLiteral("absent"));
    // Points the child at a socket path in the fresh directory where nothing listens, so
    // connecting fails at once whatever bus the parent has.
    child.environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                               QStringLiteral("unix:path=") + home.path() + QStringLiteral("/no-bus"));
    child.environment().remove(QStringLiteral("DISPLAY"));
    // Started directly, because a run under its own session bus would not meet the address set
    // above.
    const ChildTestRun::Outcome outcome = child.direct(60000);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
    EXPECT_TRUE(outcome.output.contains("[  PASSED  ] 1 test")) << outcome.output.toStdString();
}

// A session bus that takes the connection and never answers, as the program's
// start found it: every call fails as unavailable instead of waiting for it.
TEST(SecretServiceKeychain, UnderASilentSessionBusEveryCallFailsAsUnavailable)
{
    if (qgetenv("TAMSEL_KEYRING_CHILD") == "silent") {
        // Has to come before the first keychain call, since the case under test is a bus already
        // found silent at the start.
        sessionbus::probeAhead();
        everyCallFailsAsUnavailable();
        return;
    }
    QTemporaryDir home;
    // Listening is enough: a connection waits in the backlog, never read.
    QLocalServer bus;
    // Nothing here takes the waiting connections, so the limit must leave room for several
    // attempts by the child.
    bus.setMaxPendingConnections(16);
    // Without a listener the child would be refused at once, which is the case of the test above
    // and not a silent bus.
    ASSERT_TRUE(bus.listen(home.filePath(QStringLiteral("bus"))));
    ChildTestRun child(home.path(), QStringLiteral("TAMSEL_KEYRING_CHILD"), QStringLiteral("silent"));
    // fullServerName gives the socket's full path, which the D-Bus address needs. The server stays
    // in scope until the child has ended.
    child.environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + bus.fullServerName());
    child.environment().remove(QStringLiteral("DISPLAY"));
    // The limit is half that of the other children; calls that waited for the bus one after
    // another could run past it.
    const ChildTestRun::Outcome outcome = child.direct(30000);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
    EXPECT_TRUE(outcome.output.contains("[  PASSED  ] 1 test")) << outcome.output.toStdString();
}

}  // namespace
