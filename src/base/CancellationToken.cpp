/*
 * Cancels work cooperatively: tokens share one state holding a flag and the callbacks waiting on
 * it. Registering stores a callback under an id, and the registration handed back erases it by
 * that id when it is reset or destroyed. Child tokens are built on the same mechanism, as one more
 * callback on the parent. There is no locking, so the calls belong on one thread.
 */
#include "base/CancellationToken.h"

#include "base/Errors.h"

#include <map>
#include <vector>

struct CancellationTokenState {
    bool cancelled = false;
    unsigned long long nextId = 1;
    std::map<unsigned long long, std::function<void()>> callbacks;
    // Keeps a child's link to its parent alive as long as the child lives.
    CancellationToken::Registration parentLink;
};

CancellationToken::CancellationToken() : m_state(std::make_shared<CancellationTokenState>()) {}

CancellationToken CancellationToken::none()
{
    return CancellationToken();
}

void CancellationToken::cancel() const
{
    if (m_state->cancelled)
        return;
    // Set before the callbacks run, so one that registers another gets it run at once and one that
    // cancels again returns early.
    m_state->cancelled = true;
    // Callbacks may register or drop others while we run: take them out first.
    auto callbacks = std::move(m_state->callbacks);
    m_state->callbacks.clear();
    // A callback may destroy the last token, this one included; the copy keeps the state until the
    // loop ends.
    auto keepAlive = m_state;
    for (auto& [id, callback] : callbacks) {
        if (callback)
            callback();
    }
}

bool CancellationToken::isCancelled() const
{
    return m_state->cancelled;
}

void CancellationToken::throwIfCancelled() const
{
    if (m_state->cancelled)
        throw Cancelled();
}

CancellationToken::Registration CancellationToken::onCancel(std::function<void()> callback) const
{
    if (m_state->cancelled) {
        if (callback)
            callback();
        return {};
    }
    const auto id = m_state->nextId++;
    m_state->callbacks.emplace(id, std::move(callback));
    return Registration(m_state, id);
}

CancellationToken CancellationToken::child() const
{
    CancellationToken child;
    std::weak_ptr<CancellationTokenState> weakChild = child.m_state;
    // The parent holds the child only weakly, so a forgotten child can die and its link then
    // removes this callback. With the parent already cancelled the callback runs here, and the
    // child is returned cancelled.
    child.m_state->parentLink = onCancel([weakChild] {
        if (auto state = weakChild.lock())
            CancellationToken(state).cancel();
    });
    return child;
}

CancellationToken::Registration::Registration(Registration&& other) noexcept
    : m_state(std::move(other.m_state)), m_id(other.m_id)
{
    // Ids start at 1, so 0 marks a registration with nothing to erase.
    other.m_id = 0;
}

CancellationToken::Registration& CancellationToken::Registration::operator=(Registration&& other) noexcept
{
    if (this != &other) {
        reset();
        m_state = std::move(other.m_state);
        m_id = other.m_id;
        other.m_id = 0;
    }
    return *this;
}

CancellationToken::Registration::~Registration()
{
    reset();
}

void CancellationToken::Registration::reset()
{
    if (m_id != 0) {
        if (auto state = m_state.lock())
            state->callbacks.erase(m_id);
    }
    m_state.reset();
    m_id = 0;
}
