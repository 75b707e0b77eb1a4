/*
 * Runs a real browser on a private X server and drives it through child processes. start launches
 * Xvfb, reads the display number it prints, launches chromium on that display and then polls the
 * bridge socket until a listener accepts. The display name is the shared state: open,
 * xdotoolAnswer, manageWindows, startBeside and capture use it, so start must come first. The
 * long-lived processes each lead a process group of their own, which lets stop end them together
 * with their children, the X server last.
 */
#include "LiveChromium.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// In milliseconds. The failure text at the end of start spells the same bound as 60 s, so the two
// change together.
constexpr int startBoundMs = 60000;

// Ends a process together with its group: SIGTERM, up to 10 s for the leader to finish, then
// SIGKILL. The negative pid addresses the group, which works because groupLeader made the child's
// pid the group id as well. A null pointer is a no-op, so stop can run after a start that got only
// part of the way.
void endGroup(std::unique_ptr<QProcess>& process)
{
    if (!process)
        return;
    // Read before the wait, since QProcess reports 0 once the process has finished and the last
    // sweep still needs the number. The checks for pid > 0 matter too: kill with 0 would signal
    // the test's own group.
    const qint64 pid = process->processId();
    if (pid > 0 && process->state() != QProcess::NotRunning) {
        ::kill(-pid_t(pid), SIGTERM);
        if (!process->waitForFinished(10000)) {
            ::kill(-pid_t(pid), SIGKILL);
            // Lets QProcess collect the killed leader before reset destroys the object.
            process->waitForFinished(5000);
        }
    }
    // What the group left behind (the host, renderers) goes too.
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    process.reset();
}

// Whether a host listens at path. The file alone says nothing: a host killed
// with the last browser leaves its socket behind, and a new host makes the file
// a moment before it listens.
bool accepting(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    // The path must fit with its terminating zero. Linux gives sun_path 108 bytes, so 107 bytes of
    // path pass and 108 do not; start then sees a too long path as a host that never listens.
    if (name.size() >= qsizetype(sizeof address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    // The extra byte is the terminating zero that QByteArray keeps behind its data.
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()) + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A stream connect succeeds as soon as the socket listens with room in its queue, without
    // waiting for an accept. The probe closes at once, so the host may see a peer that comes and
    // goes without sending anything.
    const bool reached = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return reached;
}

std::unique_ptr<QProcess> groupLeader()
{
    auto process = std::make_unique<QProcess>();
    // Runs in the child between fork and exec. setsid gives it a new session and a group whose id
    // is its own pid, which endGroup relies on.
    process->setChildProcessModifier([] { ::setsid(); });
    return process;
}

}  // namespace

LiveChromium::~LiveChromium()
{
    // Runs before the members are destroyed, so the temporary folder still exists while the
    // browser shuts down.
    stop();
}

// Checks only the two programs start needs. xdotool, openbox and import are not looked for here;
// the methods that use them report failure themselves.
std::optional<QString> LiveChromium::unavailable()
{
    if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
        return QStringLiteral("chromium is not installed (scripts/install-deps adds it)");
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return QStringLiteral("Xvfb is not installed");
    return std::nullopt;
}

// Shared by start and open. Both must pass the same --user-data-dir, because chromium finds its
// running instance through the profile.
QStringList LiveChromium::browserArguments() const
{
    QStringList arguments;
    // Chromium refuses to run as root with its sandbox on, as happens in a container.
    if (::geteuid() == 0)
        arguments << QStringLiteral("--no-sandbox");
    // The first matching resolver rule applies, so rebound.test has to stand before *.test.
    // Without a proxy the browser resolves the names itself and these rules take effect.
    arguments << QStringLiteral("--user-data-dir=") + m_profile << QStringLiteral("--no-first-run")
              << QStringLiteral("--no-default-browser-check") << QStringLiteral("--disable-gpu")
              << QStringLiteral("--password-store=basic") << QStringLiteral("--disable-background-networking")
              << QStringLiteral("--disable-component-update") << QStringLiteral("--disable-sync")
              << QStringLiteral("--window-position=0,0") << QStringLiteral("--window-size=1280,880")
              << QStringLiteral("--no-proxy-server") << QStringLiteral("--host-resolver-rules=MAP rebound.test 127.0.0.1, MAP *.test 127.0.0.2");
    return arguments;
}

QProcessEnvironment LiveChromium::browserEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    // With this variable left in place, a program could pick the desktop's Wayland session instead
    // of the Xvfb display.
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("TMPDIR"), m_temporary.path());
    return environment;
}

// Works in stages with bounds of their own: 20 s for the display, 10 s for the browser process to
// start, 60 s for the bridge socket. Each false return sets m_why first. Processes already running
// stay up after a failure until stop ends them.
bool LiveChromium::start(const QString& extension, const QString& bridgeSocket)
{
    // The server picks a free display and writes its number on standard output.
    m_server = groupLeader();
    m_server->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                             QStringLiteral("0"), QStringLiteral("1280x900x24"), QStringLiteral("-nolisten"),
                                             QStringLiteral("tcp")});
    QByteArray number;
    const QDeadlineTimer serverBound(20000);
    // The number may arrive in pieces, so only the newline marks it complete: a lone \"1\" read
    // out of \"12\" would name another display. The state check ends the wait early when Xvfb
    // exits.
    while (!number.endsWith('\n') && !serverBound.hasExpired() && m_server->state() != QProcess::NotRunning) {
        m_server->waitForReadyRead(200);
        number += m_server->readAllStandardOutput();
    }
    if (!number.endsWith('\n')) {
        m_why = QStringLiteral("chromium exited: Xvfb gave no display");
        return false;
    }
    // With \"99\" and a newline as output the display becomes \":99\".
    m_display = u':' + QString::fromLatin1(number.trimmed());

    // Needs XDG_CONFIG_HOME to be set by the test; unset, the path would be /chromium at the root.
    m_profile = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/chromium");
    QDir().mkpath(m_profile);
    // The pid keeps test processes that run side by side from writing to one log.
    m_log = QDir::tempPath() + QStringLiteral("/tamsel-chromium-") + QString::number(::getpid()) + QStringLiteral(".log");
    m_process = groupLeader();
    m_process->setProcessEnvironment(browserEnvironment());
    // With a file instead of a pipe nobody has to drain the output, and output() can read it while
    // the browser still runs.
    m_process->setStandardOutputFile(m_log);
    m_process->setStandardErrorFile(m_log);
    m_process->start(QStringLiteral("chromium"), browserArguments()
                                                     << QStringLiteral("--load-extension=") + extension
                                                     << QStringLiteral("about:blank"));
    if (!m_process->waitForStarted(10000)) {
        m_why = QStringLiteral("chromium exited: it did not start: ") + m_process->errorString();
        return false;
    }
    const QDeadlineTimer bound(startBoundMs);
    while (!bound.hasExpired()) {
        // Asked before the process state, so a listening host counts as success even when the
        // launched process has already ended.
        if (accepting(bridgeSocket))
            return true;
        if (m_process->state() == QProcess::NotRunning) {
            m_why = QStringLiteral("chromium exited before the extension connected:\n") + output();
            return false;
        }
        // Serves as the pause between probes, and ends early when the browser exits.
        m_process->waitForFinished(200);
    }
    m_why = QStringLiteral("the extension did not connect within 60 s:\n") + output();
    return false;
}

void LiveChromium::open(const QString& url, bool window)
{
    QProcess second;
    second.setProcessEnvironment(browserEnvironment());
    second.setStandardOutputFile(QProcess::nullDevice());
    second.setStandardErrorFile(QProcess::nullDevice());
    // A second start with the same profile hands the address to the running browser and ends.
    QStringList arguments = browserArguments();
    if (window)
        arguments << QStringLiteral("--new-window");
    second.start(QStringLiteral("chromium"), arguments << url);
    // Neither a timeout nor the exit code is reported; the caller has to look for the tab itself.
    if (!second.waitForFinished(20000))
        second.kill();
}

bool LiveChromium::xdotool(const QStringList& arguments) const
{
    return xdotoolAnswer(arguments).has_value();
}

// An empty string is a success that printed nothing, and none is a timeout, a crash or a nonzero
// exit code. xdotool() depends on this difference for commands without output.
std::optional<QString> LiveChromium::xdotoolAnswer(const QStringList& arguments) const
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(30000)) {
        tool.kill();
        // Collects the killed tool before the local QProcess is destroyed.
        tool.waitForFinished(5000);
        return std::nullopt;
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

bool LiveChromium::manageWindows()
{
    // An empty display means start has not got as far as a running X server.
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty() || m_display.isEmpty())
        return false;
    m_windowManager = groupLeader();
    QProcessEnvironment full = QProcessEnvironment::systemEnvironment();
    full.insert(QStringLiteral("DISPLAY"), m_display);
    m_windowManager->setProcessEnvironment(full);
    m_windowManager->setStandardOutputFile(QProcess::nullDevice());
    m_windowManager->setStandardErrorFile(QProcess::nullDevice());
    m_windowManager->start(QStringLiteral("openbox"), {});
    if (!m_windowManager->waitForStarted(10000))
        return false;
    // Up once it names an active window.
    const QDeadlineTimer bound(15000);
    while (!bound.hasExpired()) {
        if (xdotool({QStringLiteral("getactivewindow")}) || m_windowManager->state() == QProcess::NotRunning)
            break;
        m_windowManager->waitForFinished(200);
    }
    // Running out of the 15 s is no failure in itself; the answer is only whether openbox still
    // runs.
    return m_windowManager->state() == QProcess::Running;
}

bool LiveChromium::startBeside(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcessEnvironment full = QProcessEnvironment::systemEnvironment();
    full.insert(environment);
    // Set after the caller's variables, so that they cannot move the program to another display.
    full.insert(QStringLiteral("DISPLAY"), m_display);
    full.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_beside = groupLeader();
    m_beside->setProcessEnvironment(full);
    m_beside->setStandardOutputFile(QProcess::nullDevice());
    m_beside->setStandardErrorFile(QProcess::nullDevice());
    m_beside->start(program, arguments);
    return m_beside->waitForStarted(10000);
}

bool LiveChromium::capture(const QString& png) const
{
    QProcess tool;
    // ImageMagick's import, aimed at the root window, takes in the whole screen and not just the
    // browser.
    tool.start(QStringLiteral("import"), {QStringLiteral("-display"), m_display, QStringLiteral("-window"),
                                          QStringLiteral("root"), png});
    return tool.waitForFinished(20000) && tool.exitCode() == 0;
}

QString LiveChromium::output() const
{
    QFile file(m_log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Keeps the last 3000 bytes. The cut may fall inside a UTF-8 sequence, which then shows as a
    // replacement character at the start.
    return QString::fromUtf8(file.readAll().right(3000));
}

// X clients go before the window manager and the server, so that they do not lose their display
// while closing. The log is removed once the browser that writes it has ended.
void LiveChromium::stop()
{
    endGroup(m_beside);
    endGroup(m_process);
    endGroup(m_windowManager);
    endGroup(m_server);
    if (!m_log.isEmpty())
        QFile::remove(m_log);
}
