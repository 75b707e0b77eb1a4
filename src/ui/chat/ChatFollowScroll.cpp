/*
 * Turns reports about the transcript into calls of the scroll callback. Events and frames decide
 * whether it follows; scrollToEnd() then scrolls at once or leaves a single timer pending. Each
 * frame is compared with the one before, so frames have to be reported in order.
 */
#include "ui/chat/ChatFollowScroll.h"

#include <cmath>

ChatFollowScroll::ChatFollowScroll(std::function<void()> scroll) : m_scroll(std::move(scroll)) {}

ChatFollowScroll::~ChatFollowScroll()
{
    cancelPending();
}

void ChatFollowScroll::shown()
{
    m_disclosureAt.reset();
    m_following = true;
    m_rowsAwaited = false;
    m_previous = QRectF();
    m_lastScroll.reset();
    scrollToEnd();
}

void ChatFollowScroll::removed()
{
    cancelPending();
}

void ChatFollowScroll::disclosureChanged()
{
    cancelPending();
    m_following = false;
    m_rowsAwaited = false;
    m_disclosureAt = Clock::current().monotonicMs();
}

void ChatFollowScroll::messagesChanged(bool lastFromUser)
{
    if (lastFromUser)
        m_following = true;
    // The new message's row is laid out after this: its growth is followed too.
    m_rowsAwaited = m_following;
    if (m_following)
        scrollToEnd();
}

void ChatFollowScroll::contentEvent()
{
    if (m_following)
        scrollToEnd();
}

void ChatFollowScroll::contentFrame(const QRectF& frame, double viewportHeight, bool chatRunning, bool byApp)
{
    const QRectF previous = m_previous;
    // Stored before the early returns, so that a move by the app is not seen again as a user's
    // with the next frame.
    m_previous = frame;
    const bool moved = std::abs(frame.height() - previous.height()) < 0.5 && std::abs(frame.top() - previous.top()) > 0.5;
    if (moved && byApp)
        return;
    if (moved) {
        if (m_disclosureAt && Clock::current().monotonicMs() - *m_disclosureAt < throttleMs)
            return;
        // With a viewport 600 high, a content bottom at 628 still follows and one at 629 stops.
        m_following = frame.bottom() <= viewportHeight + resumeDistance;
        if (!m_following)
            m_rowsAwaited = false;
        return;
    }
    if (m_following && (chatRunning || m_rowsAwaited) && frame.height() > previous.height() + 0.5) {
        m_rowsAwaited = false;
        scrollToEnd();
    }
}

void ChatFollowScroll::scrollToEnd()
{
    if (!m_following || m_pending)
        return;
    const qint64 now = Clock::current().monotonicMs();
    if (m_lastScroll && now - *m_lastScroll < throttleMs) {
        // The id belongs to the clock that issued it, so cancelPending() asks that one, whatever
        // Clock::current() returns by then.
        m_pendingClock = &Clock::current();
        // After a scroll at 1000 ms, a request at 1030 waits 50 ms; further requests until 1080
        // find the timer pending and return.
        m_pending = m_pendingClock->schedule(*m_lastScroll + throttleMs - now, [this] {
            m_pending.reset();
            if (m_following)
                scrollNow();
        });
        return;
    }
    scrollNow();
}

void ChatFollowScroll::scrollNow()
{
    m_lastScroll = Clock::current().monotonicMs();
    if (m_scroll)
        m_scroll();
}

void ChatFollowScroll::cancelPending()
{
    if (m_pending && m_pendingClock)
        m_pendingClock->cancel(*m_pending);
    m_pending.reset();
}
