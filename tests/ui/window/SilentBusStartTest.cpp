/*
 * Runs the built program as a child process against a session bus that stays silent or answers,
 * and checks that its window is painted either way. The bus comes up first, its address goes into
 * the child's environment, and the child's standard output then tells of the first paint. With the
 * answering bus, the test also serves the accessibility name itself and records who calls it. The
 * same steps run on the offscreen platform and on xcb.
 */
#include "StartedProgram.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

enum class Bus { neverRead, stoppedDaemon, answeringDaemon };

struct BusRow {
    const char* name;
    Bus bus;
};

void PrintTo(const BusRow& row, std::ostream* out)
{
    *out << row.name;
}

// A session bus for the program: a socket that takes connections and never
// reads them, or a real bus daemon, stopped or running.
class RowBus {
public:
    RowBus(Bus kind, const QTemporaryDir& home) : m_path(home.filePath(QStringLiteral("bus")))
    {
        if (kind == Bus::neverRead) {
            // Listening is enough: a connection waits in the backlog, never read.
            m_socket.setMaxPendingConnections(16);
            m_ready = m_socket.listen(m_path);
            return;
        }
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                        QStringLiteral("--print-address=1"), QStringLiteral("--address=unix:path=") + m_path});
        // The daemon prints its address when it is set up, so the first output means that its
        // socket can take connections.
        m_ready = m_daemon.waitForStarted() && m_daemon.waitForReadyRead(20000);
        if (m_ready && kind == Bus::answeringDaemon)
            m_ready = serveAccessibilityBus();
        // Stopped only after its socket is open: the kernel goes on queueing connections for a
        // stopped process, but no reply comes.
        if (m_ready && kind == Bus::stoppedDaemon)
            m_ready = ::kill(pid_t(m_daemon.processId()), SIGSTOP) == 0;
    }

    ~RowBus()
    {
        // The connection keeps a plain pointer to the object, so it is unregistered before
        // m_service destroys it.
        if (m_service) {
            QDBusConnection(serviceConnection).unregisterObject(QStringLiteral("/org/a11y/bus"));
            QDBusConnection::disconnectFromBus(serviceConnection);
        }
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_daemon.processId()), SIGCONT);
        // A stopped process acts on SIGTERM only once it runs again, hence the SIGCONT before
        // this.
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished();
        }
    }

    bool ready() const { return m_ready; }
    QString address() const { return QStringLiteral("unix:path=") + m_path; }

    // Whether the process asked the accessibility bus's address over its
    // toolkit connection (its start asks; the toolkit's bridge asks too).
    bool askedByProcess(qint64 pid) const
    {
        if (!m_service)
            return false;
        QDBusConnection bus(serviceConnection);
        // The bus can map a sender's name to a process id only while that sender is connected, so
        // this has to be asked while the program runs.
        for (const QString& sender : m_service->senders)
            if (bus.interface()->servicePid(sender).value() == uint(pid))
                return true;
        return false;
    }

private:
    static inline const QString serviceConnection = QStringLiteral("silent-bus-row");
    // The accessibility bus's launcher, answering that no bus runs; keeps who asked.
    class AccessibilityBus : public QDBusVirtualObject {
    public:
        QStringList senders;
        QString introspect(const QString&) const override { return {}; }
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
        {
            senders.append(message.service());
            connection.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("no accessibility bus")));
            // Returning true tells Qt that the call has been handled, so it adds no error reply of
            // its own.
            return true;
        }
    };

    bool serveAccessibilityBus()
    {
        m_service = std::make_unique<AccessibilityBus>();
        QDBusConnection bus = QDBusConnection::connectToBus(address(), serviceConnection);
        // The object is registered before the name, so a caller that finds the name also finds
        // something to answer it.
        return bus.registerVirtualObject(QStringLiteral("/org/a11y/bus"), m_service.get())
               && bus.registerService(QStringLiteral("org.a11y.Bus"));
    }

    QString m_path;
    QLocalServer m_socket;
    QProcess m_daemon;
    std::unique_ptr<AccessibilityBus> m_service;
    bool m_ready = false;
};

// Starts the built program on the platform under the row's bus: its window
// is painted, and a bus that answers is used over the toolkit's connection.
void startUnder(const BusRow& row, const QString& platform)
{
    const QString program = QStringLiteral(TAMSEL_BIN_DIR "/Tamsel");
    if (!QFileInfo::exists(program))
        GTEST_SKIP() << "the app is not built";
    // Declared before the bus and the process, so the directory is removed last, after the daemon
    // with its socket there has ended.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    RowBus bus(row.bus, home);
    ASSERT_TRUE(bus.ready());
    QProcessEnvironment environment = startedprogram::environmentIn(home);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(TAMSEL_TEST_PROBE_DIR));
    environment.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("tamselpaintreport"));

    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, QStringList());
    ASSERT_TRUE(process.waitForStarted());
    QByteArray output;
    const bool painted = QTest::qWaitFor(
        [&] {
            // Output is gathered over the calls because one read may end in the middle of the
            // line. An exit of the program also ends the wait, which saves the full 30 seconds.
            output += process.readAllStandardOutput();
            return process.state() != QProcess::Running || output.contains("painted\n");
        },
        30000);
    // The wait also succeeds on an early exit, so the text itself is checked again.
    EXPECT_TRUE(painted && output.contains("painted\n")) << "no first paint; stderr: "
                                                         << process.readAllStandardError().toStdString();
    if (row.bus == Bus::answeringDaemon)
        EXPECT_TRUE(QTest::qWaitFor([&] { return bus.askedByProcess(process.processId()); }, 20000));
    if (process.state() == QProcess::Running)
        EXPECT_TRUE(startedprogram::endsOnSignal(process, SIGTERM, 15000)) << "still running after the signal";
}

class SilentBusStart : public ::testing::TestWithParam<BusRow> {};
class X11LiveSilentBusStart : public ::testing::TestWithParam<BusRow> {};

TEST_P(SilentBusStart, TheWindowIsPainted)
{
    startUnder(GetParam(), QStringLiteral("offscreen"));
}

// The toolkit's own bus users (the accessibility bridge, the menu bar) are those of an X session.
TEST_P(X11LiveSilentBusStart, TheWindowIsPainted)
{
    // This is the test process's own platform, taken as the sign that there is an X session for
    // the program.
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs an X server with a window manager (ui.X11Session)";
    startUnder(GetParam(), QStringLiteral("xcb"));
}

const auto rows = ::testing::Values(BusRow{"never_read", Bus::neverRead}, BusRow{"stopped_daemon", Bus::stoppedDaemon},
                                    BusRow{"answering_daemon", Bus::answeringDaemon});
// The result becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores.
const auto rowName = [](const auto& info) { return std::string(info.param.name); };

INSTANTIATE_TEST_SUITE_P(Buses, SilentBusStart, rows, rowName);
INSTANTIATE_TEST_SUITE_P(X11LiveBuses, X11LiveSilentBusStart, rows, rowName);

}  // namespace
