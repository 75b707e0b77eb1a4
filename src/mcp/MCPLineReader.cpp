#include "mcp/MCPLineReader.h"

#include "base/Errors.h"

#include <QSocketNotifier>
#include <cerrno>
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
    if (count <= 0) {
        finish();
        return;
    }
    feed(QByteArrayView(buffer, count));
}

void MCPLineReader::feed(QByteArrayView bytes)
{
    for (const char byte : bytes) {
        if (m_finished)
            return;
        if (byte == '\n') {
            if (m_pending.isEmpty())
                continue;
            if (m_lines.size() >= maxWaitingLines) {
                finish(std::make_exception_ptr(WorkspaceError(QStringLiteral("本地 MCP 消息过多，请重试。"))));
                return;
            }
            m_lines.push_back(std::exchange(m_pending, QByteArray()));
            if (m_wake)
                m_wake->complete(true);
            continue;
        }
        if (m_pending.size() >= maxLineBytes) {
            finish(std::make_exception_ptr(WorkspaceError(QStringLiteral("本地 MCP 消息过大。"))));
            return;
        }
        m_pending.append(byte);
    }
}

bool MCPLineReader::finish(std::exception_ptr error)
{
    if (m_finished)
        return false;
    m_finished = true;
    m_error = std::move(error);
    m_pending.clear();
    if (m_notifier)
        m_notifier->setEnabled(false);
    if (m_wake)
        m_wake->complete(true);
    return true;
}

QCoro::Task<std::optional<QByteArray>> MCPLineReader::next()
{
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
        co_return line;
    }
    if (m_error)
        std::rethrow_exception(std::exchange(m_error, nullptr));
    co_return std::nullopt;
}
