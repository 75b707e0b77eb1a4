#pragma once

#include "base/Clock.h"

#include <QRectF>
#include <functional>
#include <optional>

// Whether the transcript keeps itself at the bottom, and the throttled
// scroll that does it: at most one scroll per 80 ms, a burst inside that
// window ending in one scroll at its end. A user scroll that leaves the
// content's bottom more than 28 points below the visible area stops
// following, coming back within 28 resumes it; opening or closing a trace
// section stops it, and the movement that causes within 80 ms is not taken
// for a user scroll. The content's growth is followed while the chat runs,
// and once after a message comes while following (a finished reply's row).
// Time comes from Clock::current().
class ChatFollowScroll {
public:
    static constexpr qint64 throttleMs = 80;
    static constexpr double resumeDistance = 28;

    // scroll puts the bottom anchor's lower edge on the visible area's lower edge, unanimated.
    explicit ChatFollowScroll(std::function<void()> scroll);
    ~ChatFollowScroll();
    ChatFollowScroll(const ChatFollowScroll&) = delete;
    ChatFollowScroll& operator=(const ChatFollowScroll&) = delete;

    bool following() const { return m_following; }
    bool scrollPending() const { return m_pending.has_value(); }

    // The transcript was shown (also after a conversation switch).
    void shown();
    // The transcript goes away.
    void removed();
    // A trace section in the transcript was opened or closed.
    void disclosureChanged();
    // The number of messages changed; lastFromUser: the newest is the user's.
    void messagesChanged(bool lastFromUser);
    // A pending approval, permission request, delivered file or run changed.
    void contentEvent();
    // A new frame of the content in the viewport's coordinates; byApp: the
    // transcript moved it itself (keeping rows in place, reaching the end),
    // which is never a user scroll.
    void contentFrame(const QRectF& frame, double viewportHeight, bool chatRunning, bool byApp = false);

    void scrollToEnd();

private:
    void scrollNow();
    void cancelPending();

    std::function<void()> m_scroll;
    bool m_following = true;
    std::optional<qint64> m_lastScroll;
    std::optional<Clock::TimerId> m_pending;
    Clock* m_pendingClock = nullptr;
    std::optional<qint64> m_disclosureAt;
    QRectF m_previous;
    // A message came while following: the content's next growth is its row.
    bool m_rowsAwaited = false;
};
