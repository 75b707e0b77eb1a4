/*
 * Runs the current gtest test again in a child process and reports its exit and merged output. The
 * constructor prepares the environment once, and callers may still change it through
 * environment(). The launching methods differ only in the program wrapped around the test; all of
 * them pass currentFilter and end in run, which limits the child's time and waits for daemons it
 * left. They must be called from inside a running test.
 */
#include "support/ChildTestRun.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Limits the child to the calling test, for example --gtest_filter=Suite.Name. gtest has no
// current test info outside a running test, so this needs one.
QString currentFilter()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QStringLiteral("--gtest_filter=%1.%2")
        .arg(QString::fromUtf8(info->test_suite_name()), QString::fromUtf8(info->name()));
}

// Whether a process other than this one runs with entry ("HOME=...") in its environment.
bool anotherProcessHas(const QByteArray& entry)
{
    // This process may have the same entry itself and would then wait for its own end.
    const QString self = QString::number(::getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Keeps the numbered process folders and drops others such as sys.
        if (pid == self || pid.front() < u'1' || pid.front() > u'9')
            continue;
        QFile variables(QStringLiteral("/proc/") + pid + QStringLiteral("/environ"));
        // Entries are separated by NUL and compared whole, so HOME=/tmp/a does not match
        // HOME=/tmp/ab. Unreadable processes are passed over.
        if (variables.open(QIODevice::ReadOnly) && variables.read(1 << 20).split('\0').contains(entry))
            return true;
    }
    return false;
}

// A daemon of the child's session (the keyring's, which leaves the session on
// its own) can outlive the child and make its folders in the home again after
// the caller removed it: waits (at most 10 s) until none runs with that home.
void awaitTheSessionsDaemons(const QString& home)
{
    const QByteArray entry = "HOME=" + QFile::encodeName(home);
    const QDeadlineTimer bound(10000);
    while (anotherProcessHas(entry) && !bound.hasExpired())
        QThread::msleep(20);
}

}  // namespace

ChildTestRun::ChildTestRun(const QString& home, const QString& marker, const QString& value)
    : m_environment(QProcessEnvironment::systemEnvironment())
{
    m_environment.insert(marker, value);
    m_environment.insert(QStringLiteral("PW"), QStringLiteral("test-password"));
    m_environment.insert(QStringLiteral("HOME"), home);
    m_environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    // An inherited address would lead the child to the parent's session bus.
    m_environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
}

bool ChildTestRun::keyringInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty();
}

ChildTestRun::Outcome ChildTestRun::underSessionBus(bool unlockKeyring, int timeoutMs) const
{
    const QString dbus = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    QStringList arguments{QStringLiteral("--")};
    // The shell receives the test program as $0 and the filter as $1, appended below. A failed
    // unlock ends it before the test, and exec makes the test's exit code the shell's own.
    if (unlockKeyring)
        arguments << QStringLiteral("sh") << QStringLiteral("-c")
                  << QStringLiteral("printf %s \"$PW\" | gnome-keyring-daemon --unlock --components=secrets >/dev/null "
                                    "&& exec \"$0\" \"$1\"");
    arguments << QCoreApplication::applicationFilePath() << currentFilter();
    return run(dbus, arguments, timeoutMs);
}

ChildTestRun::Outcome ChildTestRun::direct(int timeoutMs) const
{
    return run(QCoreApplication::applicationFilePath(), {currentFilter()}, timeoutMs);
}

ChildTestRun::Outcome ChildTestRun::withSystemAuthorities(const QString& folder, int timeoutMs) const
{
    const QString bwrap = QStandardPaths::findExecutable(QStringLiteral("bwrap"));
    EXPECT_FALSE(bwrap.isEmpty()) << "bubblewrap is not installed";
    // Mounts apply in order: the whole file system first, then folder over the certificate store.
    // Reversed, the first would cover the second.
    return run(bwrap,
               {QStringLiteral("--dev-bind"), QStringLiteral("/"), QStringLiteral("/"), QStringLiteral("--bind"), folder,
                QStringLiteral("/etc/ssl/certs"), QStringLiteral("--"), QCoreApplication::applicationFilePath(),
                currentFilter()},
               timeoutMs);
}

ChildTestRun::Outcome ChildTestRun::run(const QString& program, const QStringList& arguments, int timeoutMs) const
{
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // After a timeout the child is killed and waited for again, so that the status and output read
    // below are final.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
    }
    awaitTheSessionsDaemons(m_environment.value(QStringLiteral("HOME")));
    Outcome outcome;
    outcome.status = process.exitStatus();
    outcome.exitCode = process.exitCode();
    outcome.output = process.readAll();
    return outcome;
}
