#pragma once

#include "base/OneShotWait.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <deque>
#include <exception>
#include <memory>
#include <optional>

class QSocketNotifier;

// Turns a child's standard output into lines: blank lines are skipped, a line
// may hold 2 MiB, at most 8 unread lines wait. The stream ends exactly once,
// with or without an error; lines read before the end are still delivered,
// then the error once, then the plain end.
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

    void feed(QByteArrayView bytes);
    // Ends the stream; false when it had ended already.
    bool finish(std::exception_ptr error = nullptr);
    bool isFinished() const { return m_finished; }

    // The next line; nullopt once the stream has ended and the error (if any) was thrown.
    QCoro::Task<std::optional<QByteArray>> next();

private:
    void onReadable();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QByteArray m_pending;
    std::deque<QByteArray> m_lines;
    bool m_finished = false;
    std::exception_ptr m_error;
    std::shared_ptr<OneShotWait<bool>> m_wake;
};
