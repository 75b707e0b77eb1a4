/*
 * Carries a signal from its handler, where few calls are allowed, through a pipe into the event
 * loop. The constructor has the pipe and its reader ready before it installs the handler, and the
 * destructor restores the old handling before it closes the pipe, so the handler doesn't write to
 * a closed descriptor.
 */
#include "platform/QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The write end the handler uses; -1 when no QuitSignals exists.
volatile sig_atomic_t writeEnd = -1;
// Indexed by signal number, which is below NSIG.
struct sigaction previous[NSIG];

void onSignal(int signal)
{
    // The handler may interrupt code about to read errno, which write() can change.
    const int saved = errno;
    const int fd = writeEnd;
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        // A full pipe already holds a quit request.
        [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    }
    errno = saved;
}

}  // namespace

const QList<int>& QuitSignals::handled()
{
    static const QList<int> list{SIGTERM, SIGINT, SIGHUP};
    return list;
}

QuitSignals::QuitSignals(QObject* parent) : QObject(parent)
{
    Q_ASSERT(writeEnd < 0);
    // Non-blocking at both ends: the handler can't hang on a full pipe, and the loop in drain()
    // ends once the pipe is empty.
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("QuitSignals: no pipe (%s); signals keep their default action", strerror(errno));
        m_pipe[0] = m_pipe[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::drain);
    writeEnd = m_pipe[1];

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls that can be restarted carry on instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : handled())
        ::sigaction(signal, &action, &previous[signal]);
}

QuitSignals::~QuitSignals()
{
    if (m_pipe[1] < 0)
        return;
    for (const int signal : handled())
        ::sigaction(signal, &previous[signal], nullptr);
    writeEnd = -1;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void QuitSignals::drain()
{
    unsigned char numbers[64];
    ssize_t count;
    bool any = false;
    while ((count = ::read(m_pipe[0], numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            emit received(numbers[i]);
        any = true;
    }
    // Several signals read in one go are each reported but ask for a single quit.
    if (any)
        QCoreApplication::quit();
}
