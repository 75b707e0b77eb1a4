#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// The current test run again by this test program in a child process with an
// environment of its own: a home of its own, no session bus of the parent, and
// a marker variable by which the child takes the test's own branch. For tests
// that need a fresh D-Bus session with gnome-keyring, or no Secret Service.
class ChildTestRun {
public:
    struct Outcome {
        QProcess::ExitStatus status = QProcess::CrashExit;
        int exitCode = -1;
        QByteArray output;  // standard output and error, merged
    };

    // HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR in home, the
    // keyring password in PW, DBUS_SESSION_BUS_ADDRESS removed, marker=value.
    ChildTestRun(const QString& home, const QString& marker, const QString& value);

    QProcessEnvironment& environment() { return m_environment; }

    // Whether dbus-run-session and gnome-keyring-daemon are installed.
    static bool keyringInstalled();

    // Under a fresh session bus; with unlockKeyring, gnome-keyring's secrets
    // component is started and unlocked with PW before the test runs.
    Outcome underSessionBus(bool unlockKeyring, int timeoutMs) const;
    // As it is, with no bus of its own.
    Outcome direct(int timeoutMs) const;
    // As it is, seeing folder as the system's certificate store
    // (/etc/ssl/certs), in a mount namespace of bubblewrap's.
    Outcome withSystemAuthorities(const QString& folder, int timeoutMs) const;

private:
    Outcome run(const QString& program, const QStringList& arguments, int timeoutMs) const;

    QProcessEnvironment m_environment;
};
