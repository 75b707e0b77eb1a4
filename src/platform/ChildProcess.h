#pragma once

#include <QByteArrayView>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <functional>
#include <optional>
#include <spawn.h>
#include <sys/types.h>

class QSocketNotifier;
class QTimer;

// Variable name -> value; the whole environment of a child.
using ChildEnvironment = QMap<QString, QString>;

// The app process's own environment.
ChildEnvironment currentEnvironment();

// Initialises attributes for a child that leads a session of its own (no terminal to take over), with no
// signal blocked and every default disposition (the app ignores SIGPIPE).
void initSessionLeader(posix_spawnattr_t& attributes);

// One child program started directly (no shell, no search along PATH) as the
// leader of a new session and process group, standard input from /dev/null,
// standard output and standard error into one pipe. Output is drained as it
// arrives on the main thread's event loop; the exit is watched through a pidfd.
// A launch may ask for standard error in a pipe of its own instead.
//
// The leader is not reaped before this object goes away, so its process id
// stays reserved and signalling the group is safe even after the leader has
// exited while a descendant lives on.
class ChildProcess : public QObject {
    Q_OBJECT
public:
    struct Launch {
        QString program;  // absolute path, as rawname keeps it
        QStringList arguments;
        QString directory;  // as rawname keeps it; empty: the app's own working folder
        // The complete environment; nullopt inherits the app's.
        std::optional<ChildEnvironment> environment;
        // Standard error goes to its own pipe and handler instead of joining standard output.
        bool separateErrors = false;
        // Standard error goes to /dev/null (wins over separateErrors).
        bool discardErrors = false;
        // Standard input from a pipe whose non-blocking write end the app keeps (inputFd(), writeInput()).
        bool inputPipe = false;
        // Arguments hold file names as rawname keeps them: each byte's surrogate is given as that byte.
        bool rawNames = false;
    };

    explicit ChildProcess(QObject* parent = nullptr);
    // A leader still running is killed with its group (SIGKILL); the leader is reaped.
    ~ChildProcess() override;

    // Throws FileError (operation "启动") with the launcher's errno.
    void start(const Launch& launch);

    // Receives every chunk of output in arrival order.
    void setOutputHandler(std::function<void(QByteArrayView)> handler) { m_onOutput = std::move(handler); }
    // Receives standard error of a launch with separateErrors.
    void setErrorHandler(std::function<void(QByteArrayView)> handler) { m_onErrors = std::move(handler); }

    // Writes all of data to the input pipe of a launch with inputPipe, waiting on
    // the event loop while the pipe is full; false when the child's end is gone
    // or the input was closed.
    QCoro::Task<bool> writeInput(QByteArray data);

    pid_t pid() const { return m_pid; }
    bool isStarted() const { return m_pid > 0; }
    // The leader has not exited yet.
    bool isRunning() const { return m_pid > 0 && !m_status.has_value(); }
    // The exit code, or the number of the signal that ended the leader.
    std::optional<int> exitStatus() const { return m_status; }
    bool outputEnded() const { return m_readFd < 0 && m_errorFd < 0; }
    // The leader was ended by a signal; exitStatus() is then the signal number.
    bool endedBySignal() const { return m_signalled; }

    // The write end of the child's standard input (launch with inputPipe), -1 once closed.
    int inputFd() const { return m_writeFd; }
    // Closes the write end; the child reads end of input. Returns false with errno set when close fails.
    bool closeInput();
    // While paused no byte of output is read; the pipe fills and holds the child back.
    void setReadingPaused(bool paused);

    // Sends sig to the whole process group; a group that is gone already is fine.
    void signalGroup(int sig) const;
    // Reads what the pipes hold now, then stops reading; the output counts as ended.
    void closeOutput();
    // Reads what the pipe holds now (normally the event loop does it as output arrives).
    void readAvailable();
    // Looks at the leader once (normally the pidfd tells).
    void pollExit();

    // Resume once the leader has exited / once it exited and the output ended.
    QCoro::Task<> waitExited();
    QCoro::Task<> waitFinished();
    // Resumes with true once the leader has exited, false after ms on Clock::current().
    QCoro::Task<bool> waitExited(qint64 ms);

signals:
    void exited();
    void finished();
    // Standard output reached its end (or was closed).
    void outputClosed();

private:
    bool peekExit();
    // Reads at most maxChunks, and on a wake-up for more no longer than a
    // budget: a child that writes faster than its handler takes it in
    // leaves the rest to the next turn of the event loop.
    void drain(int maxChunks, qint64 budgetMs = -1);
    void drainErrors(int maxChunks, qint64 budgetMs = -1);
    void endOutput();
    void endErrors();
    // Stops watching one of the child's pipes and closes it.
    void endPipe(int& fd, QSocketNotifier*& notifier);
    void checkFinished();
    void reap();

    pid_t m_pid = -1;
    int m_readFd = -1;
    int m_errorFd = -1;
    int m_pidFd = -1;
    int m_writeFd = -1;
    std::optional<int> m_status;
    bool m_signalled = false;
    bool m_readingPaused = false;
    bool m_reaped = false;
    bool m_finishedEmitted = false;
    QSocketNotifier* m_outputNotifier = nullptr;
    QSocketNotifier* m_errorNotifier = nullptr;
    QSocketNotifier* m_exitNotifier = nullptr;
    QTimer* m_exitPoll = nullptr;
    std::function<void(QByteArrayView)> m_onOutput;
    std::function<void(QByteArrayView)> m_onErrors;
};
