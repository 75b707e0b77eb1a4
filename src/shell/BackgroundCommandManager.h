#pragma once

#include "base/CancellationToken.h"
#include "platform/ChildProcess.h"
#include "trace/TerminalOutputBuffer.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// The workspace's table of background shell commands (dev servers, watchers)
// of every conversation. Each runs "/bin/zsh -lc <command>" as the leader of
// its own process group; its output is drained continuously into a bounded
// buffer (the last 96,000 bytes and a cleaned terminal tail), so a chatty
// child never blocks on a full pipe. At most 8 run at once. Nothing is saved.
// Main thread only.
class BackgroundCommandManager : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxBufferBytes = 96000;
    static constexpr int kMaxRunning = 8;

    // The terminal-tail preview and the exit code (absent while running).
    using OutputCallback = std::function<void(std::optional<QString> preview, std::optional<qint32> exitCode)>;

    explicit BackgroundCommandManager(QObject* parent = nullptr);
    // Kills every remaining process group.
    ~BackgroundCommandManager() override;

    // Starts the command in directory for conversation, waits up to waitMs
    // (3 to 100 steps of 100 ms, fewer when it ends) for its first output, calls
    // onOutput once and returns "已启动后台任务 <id>" and the status. Throws
    // WorkspaceError at the limit, FileError when the shell cannot start and
    // Cancelled when cancellation fires during the wait (the task keeps running).
    QCoro::Task<QString> start(QString command, QString directory, QUuid conversation, qint64 waitMs, OutputCallback onOutput,
                               CancellationToken cancellation = CancellationToken::none());

    // State and latest output of one task of any conversation; throws WorkspaceError for an unknown id.
    QString status(const QString& id);
    // One entry per task of conversation (all tasks without one), newest first.
    QString list(const std::optional<QUuid>& conversation);
    // Ends the task's whole process group, forgets it and returns its last status; throws for an unknown id.
    QCoro::Task<QString> stop(QString id);
    // Ends and forgets every task of conversation, or every task.
    QCoro::Task<> stopAll(std::optional<QUuid> conversation);
    // The same for every task, waiting on this thread: for the app's end,
    // when no event loop is left to resume a coroutine. Every group gets
    // SIGTERM at once, then at most the grace of 120 ms, then SIGKILL.
    void stopAllNow();

    int runningCount() const;
    bool contains(const QString& id) const { return m_tasks.count(id) > 0; }
    std::optional<pid_t> processId(const QString& id) const;

private:
    struct Entry {
        QString id;
        QUuid conversation;
        QString command;
        QString directory;
        QDateTime startedAt;
        quint64 order = 0;
        std::unique_ptr<ChildProcess> process;
        QByteArray outputData;
        TerminalOutputBuffer terminalTail;
        std::optional<qint32> exitCode;
    };

    void drainOutput(const QString& id);
    QString formatStatus(const QString& id, const QString& header) const;
    static QCoro::Task<> terminateProcess(std::shared_ptr<Entry> entry);

    std::map<QString, std::shared_ptr<Entry>> m_tasks;
    quint64 m_nextOrder = 0;
};
