#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

#include <csignal>

// A session bus of its own for a bench's children, as a desktop session has
// one: dbus-daemon with the session configuration (so services such as the
// accessibility bus are started on demand), stopped when this ends.
class ChildSessionBus {
public:
    ChildSessionBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(5000))
            return;
        QByteArray out;
        while (!out.contains('\n') && m_daemon.waitForReadyRead(5000))
            out += m_daemon.readAllStandardOutput();
        m_address = QString::fromUtf8(out.trimmed());
    }
    ~ChildSessionBus()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_daemon.processId()), SIGCONT);
            m_daemon.terminate();
            m_daemon.waitForFinished(5000);
        }
    }
    ChildSessionBus(const ChildSessionBus&) = delete;
    ChildSessionBus& operator=(const ChildSessionBus&) = delete;

    QString address() const { return m_address; }

    // Stops the daemon: the bus then takes connections and never answers,
    // as a hung bus does.
    bool stop() { return m_daemon.state() == QProcess::Running && ::kill(pid_t(m_daemon.processId()), SIGSTOP) == 0; }

    // Starts one into bus and names it in environment; false when none started.
    static bool startInto(std::optional<ChildSessionBus>& bus, QProcessEnvironment& environment)
    {
        bus.emplace();
        if (bus->address().isEmpty())
            return false;
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
        return true;
    }

    // What the children start with: the display when there is one (under
    // xvfb-run, say), else the platform named; none of the caller's buses.
    static QProcessEnvironment childEnvironment(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment())
    {
        if (!qEnvironmentVariableIsEmpty("DISPLAY"))
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        return environment;
    }

private:
    QProcess m_daemon;
    QString m_address;
};
