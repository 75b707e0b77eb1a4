#pragma once

#include "base/CancellationToken.h"
#include "base/Errors.h"
#include "base/MainThread.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <utility>
#include <optional>

// A wait for one answer from elsewhere on the main thread (an approval card, a
// resume button, a login hand-off). complete() or fail() settles it once; a
// cancelled token wakes the waiter with Cancelled; a second waiter replaces the
// first, which is woken with WaitReplaced. Waiters always resume on a later turn
// of the event loop, never inside complete() or cancel().
template <typename T>
class OneShotWait {
    struct Slot {
        std::coroutine_handle<> handle;
        bool replaced = false;
        bool cancelled = false;
        CancellationToken::Registration cancelRegistration;
    };
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        bool settled = false;
        std::shared_ptr<Slot> slot;  // the current waiter
    };

public:
    OneShotWait() : m_state(std::make_shared<State>()) {}

    bool isSettled() const { return m_state->settled; }
    bool hasWaiter() const { return m_state->slot != nullptr; }

    // Returns false when the wait was settled already.
    bool complete(T value)
    {
        if (m_state->settled)
            return false;
        m_state->settled = true;
        m_state->value = std::move(value);
        wake();
        return true;
    }

    bool fail(std::exception_ptr error)
    {
        if (m_state->settled)
            return false;
        m_state->settled = true;
        m_state->error = std::move(error);
        wake();
        return true;
    }

    class Awaiter {
    public:
        Awaiter(std::shared_ptr<State> state, CancellationToken token) : m_state(std::move(state)), m_token(std::move(token)) {}

        bool await_ready() const noexcept { return m_state->settled || m_token.isCancelled(); }

        void await_suspend(std::coroutine_handle<> handle)
        {
            if (auto previous = std::exchange(m_state->slot, nullptr)) {
                previous->replaced = true;
                previous->cancelRegistration.reset();
                resumeSoon(previous->handle);
            }
            m_slot = std::make_shared<Slot>();
            m_slot->handle = handle;
            m_state->slot = m_slot;
            std::weak_ptr<State> weakState = m_state;
            std::weak_ptr<Slot> weakSlot = m_slot;
            m_slot->cancelRegistration = m_token.onCancel([weakState, weakSlot] {
                auto slot = weakSlot.lock();
                if (!slot || slot->replaced || slot->cancelled)
                    return;
                auto state = weakState.lock();
                if (!state || state->slot != slot)
                    return;
                slot->cancelled = true;
                state->slot.reset();
                resumeSoon(slot->handle);
            });
        }

        T await_resume()
        {
            if (m_slot) {
                m_slot->cancelRegistration.reset();
                if (m_slot->replaced)
                    throw WaitReplaced();
                if (m_slot->cancelled)
                    throw Cancelled();
            }
            if (m_state->settled) {
                if (m_state->error)
                    std::rethrow_exception(m_state->error);
                return *m_state->value;
            }
            throw Cancelled();
        }

    private:
        std::shared_ptr<State> m_state;
        CancellationToken m_token;
        std::shared_ptr<Slot> m_slot;
    };

    // co_await wait.wait(token)
    Awaiter wait(const CancellationToken& token = CancellationToken::none()) const { return Awaiter(m_state, token); }

private:
    void wake()
    {
        if (auto slot = std::exchange(m_state->slot, nullptr)) {
            slot->cancelRegistration.reset();
            resumeSoon(slot->handle);
        }
    }

    std::shared_ptr<State> m_state;
};
