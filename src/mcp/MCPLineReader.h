#pragma once

#include "base/OneShotWait.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

// Turns a child's standard output into lines: blank lines are skipped, a line
// may hold 2 MiB. While 8 unread lines wait the reader takes no more: what
// came already waits unsplit, and the source is paused (the pipe holds the
// rest and the child waits) until a line is taken. The stream ends exactly
// once, with or without an error; lines read before the end are still
// delivered, then the error once, then the plain end.
class MCPLineReader {
public:
    static constexpr qsizetype maxLineBytes = 2'097'152;
    static constexpr std::size_t maxWaitingLines = 8;
    static constexpr qsizetype readChunkBytes = 16'384;

    // Reads fd (non-blocking, owned and closed by the reader) as data arrives;
    // fd -1 makes a reader fed only through feed().
    explicit MCPLineReader(int fd);
    ~MCPLineReader();
    MCPLineReader(const MCPLineReader&) = delete;
    MCPLineReader& operator=(const MCPLineReader&) = delete;

    // Told true when the source should stop giving bytes, false when it may go on.
    void setPauseHandler(std::function<void(bool)> handler) { m_onPause = std::move(handler); }
    void feed(QByteArrayView bytes);
    // Ends the stream; false when it had ended already. Bytes fed but not yet
    // split are still split into lines first (not when it ends with an error).
    bool finish(std::exception_ptr error = nullptr);
    // Ended, or ending once the bytes that came are split.
    bool isFinished() const { return m_finished || m_ending; }
    bool isPaused() const { return m_paused; }

    // The next line; nullopt once the stream has ended and the error (if any) was thrown.
    QCoro::Task<std::optional<QByteArray>> next();

private:
    void onReadable();
    // Splits what was fed into lines while fewer than maxWaitingLines wait.
    void split();
    void pause(bool paused);
    void wake();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::function<void(bool)> m_onPause;
    // Fed, not yet looked at.
    QByteArray m_unsplit;
    qsizetype m_unsplitFrom = 0;
    // The line under way.
    QByteArray m_pending;
    std::deque<QByteArray> m_lines;
    bool m_paused = false;
    bool m_ending = false;
    bool m_finished = false;
    std::exception_ptr m_error;
    std::shared_ptr<OneShotWait<bool>> m_wake;
};
