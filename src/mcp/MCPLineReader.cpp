/*
 * Cuts a byte stream into newline-terminated messages and hands them to an awaiting caller, with
 * back-pressure. Bytes enter from the descriptor or through feed(), wait in m_unsplit, collect in
 * m_pending and leave through m_lines when next() takes them. split() drives this and runs again
 * after each line taken, which is also how a paused source resumes and a delayed end completes.
 */
#include "mcp/MCPLineReader.h"

#include "base/Errors.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <unistd.h>

MCPLineReader::MCPLineReader(int fd) : m_fd(fd)
{
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { onReadable(); });
}

MCPLineReader::~MCPLineReader()
{
    // The notifier goes first so that it never watches a closed descriptor.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void MCPLineReader::onReadable()
{
    char buffer[readChunkBytes];
    const ssize_t count = ::read(m_fd, buffer, sizeof buffer);
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    // Zero is end of file; other read errors end the stream the same way, without an exception.
    if (count <= 0) {
        finish();
        return;
    }
    feed(QByteArrayView(buffer, count));
}

void MCPLineReader::pause(bool paused)
{
    if (m_paused == paused)
        return;
    m_paused = paused;
    if (m_notifier)
        m_notifier->setEnabled(!paused && !m_finished);
    if (m_onPause)
        m_onPause(paused);
}

void MCPLineReader::wake()
{
    if (m_wake)
        m_wake->complete(true);
}

void MCPLineReader::feed(QByteArrayView bytes)
{
    if (m_finished || m_ending || bytes.isEmpty())
        return;
    // split() only moves the offset; the used prefix is cut here, once per feed, instead of
    // shifting the bytes for each line.
    if (m_unsplitFrom > 0) {
        m_unsplit.remove(0, m_unsplitFrom);
        m_unsplitFrom = 0;
    }
    m_unsplit.append(bytes.data(), bytes.size());
    split();
}

void MCPLineReader::split()
{
    while (!m_finished && m_unsplitFrom < m_unsplit.size() && m_lines.size() < maxWaitingLines) {
        const char* from = m_unsplit.constData() + m_unsplitFrom;
        const qsizetype left = m_unsplit.size() - m_unsplitFrom;
        const void* found = std::memchr(from, '\n', size_t(left));
        const qsizetype take = found ? static_cast<const char*>(found) - from : left;
        // Tested before appending, without the newline: a line of exactly 2,097,152 bytes passes,
        // one more byte ends the stream with an error.
        if (m_pending.size() + take > maxLineBytes) {
            finish(std::make_exception_ptr(WorkspaceError(QStringLiteral("本地 MCP 消息过大。"))));
            return;
        }
        // A line may span feeds: "ab\ncd" queues "ab" and keeps "cd", then "e\n" completes "cde".
        m_pending.append(from, take);
        m_unsplitFrom += take;
        if (!found)
            break;
        ++m_unsplitFrom;
        if (m_pending.isEmpty())
            continue;
        m_lines.push_back(std::exchange(m_pending, QByteArray()));
        wake();
    }
    if (m_unsplitFrom >= m_unsplit.size()) {
        m_unsplit.clear();
        m_unsplitFrom = 0;
    }
    if (m_finished)
        return;
    if (m_ending && m_unsplit.isEmpty()) {
        // The plain end, once every whole line is out of the bytes that came.
        m_finished = true;
        // A last piece without a newline is dropped, not delivered as a line.
        m_pending.clear();
        wake();
        return;
    }
    pause(m_lines.size() >= maxWaitingLines);
}

bool MCPLineReader::finish(std::exception_ptr error)
{
    // An error may still replace a plain end that is waiting for the reader to make room.
    if (m_finished || (m_ending && !error))
        return false;
    if (!error) {
        m_ending = true;
        if (m_notifier)
            m_notifier->setEnabled(false);
        split();
        return true;
    }
    m_finished = true;
    m_error = std::move(error);
    m_pending.clear();
    m_unsplit.clear();
    m_unsplitFrom = 0;
    if (m_notifier)
        m_notifier->setEnabled(false);
    wake();
    return true;
}

QCoro::Task<std::optional<QByteArray>> MCPLineReader::next()
{
    // Checked again after each wake, because the wake carries no line itself.
    while (m_lines.empty() && !m_finished) {
        auto wake = std::make_shared<OneShotWait<bool>>();
        m_wake = wake;
        co_await wake->wait();
        if (m_wake == wake)
            m_wake.reset();
    }
    if (!m_lines.empty()) {
        QByteArray line = std::move(m_lines.front());
        m_lines.pop_front();
        // The place just freed lets waiting bytes be split, which may refill the queue, lift the
        // pause or finish the stream.
        split();
        co_return line;
    }
    if (m_error)
        std::rethrow_exception(std::exchange(m_error, nullptr));
    co_return std::nullopt;
}
