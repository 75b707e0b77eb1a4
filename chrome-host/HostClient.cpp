/*
 * Drives one connection through reading a length-prefixed request, waiting under an id and writing
 * the reply. Both directions share m_data and m_done, so the states must follow that order. The
 * calls that read and write return when the socket would block and pick up at m_done next time.
 */
#include "HostClient.h"

#include "FrameRelay.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <unistd.h>

namespace chromehost {

namespace {

bool retryable(int error)
{
    return error == EINTR || error == EAGAIN || error == EWOULDBLOCK;
}

} // namespace

HostClient::~HostClient()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

short HostClient::events() const
{
    switch (m_state) {
    case State::Reading:
        return POLLIN;
    case State::Writing:
        return POLLOUT;
    case State::Ready:
    case State::Waiting:
    case State::Done:
        break;
    }
    return 0; // hang-ups are reported all the same
}

std::uint32_t HostClient::bodyLength() const
{
    std::uint32_t length = 0;
    if (m_data.size() >= 4)
        std::memcpy(&length, m_data.data(), 4);
    return length;
}

void HostClient::readSome()
{
    if (m_data.size() < 4)
        m_data.resize(4);
    // The size of m_data tells which part is arriving: 4 while the length field is read, more once
    // the body is due. A length of 10 grows it to 14 with m_done still 4. Zero is refused, as the
    // size would stay 4 and look like a header again.
    for (;;) {
        const ssize_t moved = ::read(m_fd, m_data.data() + m_done, m_data.size() - m_done);
        if (moved < 0 && retryable(errno))
            return;
        if (moved <= 0) {
            m_state = State::Done;
            return;
        }
        m_done += static_cast<std::size_t>(moved);
        if (m_done < m_data.size())
            continue;
        if (m_data.size() > 4) {
            m_state = State::Ready;
            return;
        }
        const std::uint32_t length = bodyLength();
        if (length == 0 || length > FrameRelay::kMaxBody) {
            m_state = State::Done;
            return;
        }
        m_data.resize(4 + std::size_t{length});
    }
}

void HostClient::wait(std::string id, long long deadline)
{
    m_id = std::move(id);
    m_deadline = deadline;
    m_state = State::Waiting;
    m_data.clear();
    m_data.shrink_to_fit();
}

void HostClient::leave()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // The destructor skips a negative descriptor, so it is not closed twice; gone() reads the same
    // mark.
    m_fd = -1;
}

void HostClient::answer(const unsigned char* frame, std::size_t size, long long deadline)
{
    if (gone()) {
        m_state = State::Done;
        return;
    }
    m_data.assign(frame, frame + size);
    // Still holds the request's byte count until reset here.
    m_done = 0;
    m_deadline = deadline;
    m_state = State::Writing;
    // Tried at once, so the state may already be Done on return.
    writeSome();
}

void HostClient::writeSome()
{
    while (m_done < m_data.size()) {
        const ssize_t moved = ::write(m_fd, m_data.data() + m_done, m_data.size() - m_done);
        if (moved < 0 && retryable(errno))
            return;
        if (moved <= 0) {
            m_state = State::Done;
            return;
        }
        m_done += static_cast<std::size_t>(moved);
    }
    m_state = State::Done;
}

} // namespace chromehost
