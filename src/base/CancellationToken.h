#pragma once

#include <functional>
#include <memory>

struct CancellationTokenState;

// A shared cancellation flag. Copies share one state; cancel() runs every
// registered callback once, on the calling thread (the main thread by rule).
class CancellationToken {
public:
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&& other) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration();
        void reset();

    private:
        friend class CancellationToken;
        Registration(std::weak_ptr<CancellationTokenState> state, unsigned long long id)
            : m_state(std::move(state)), m_id(id) {}
        std::weak_ptr<CancellationTokenState> m_state;
        unsigned long long m_id = 0;
    };

    CancellationToken();

    // A token that nobody cancels.
    static CancellationToken none();

    void cancel() const;
    bool isCancelled() const;
    void throwIfCancelled() const;  // throws Cancelled

    // Runs callback on cancel, or at once when already cancelled. The callback
    // is dropped when the returned registration dies.
    [[nodiscard]] Registration onCancel(std::function<void()> callback) const;

    // A token that is cancelled with this one and can also be cancelled alone.
    CancellationToken child() const;

    bool operator==(const CancellationToken& other) const { return m_state == other.m_state; }

private:
    explicit CancellationToken(std::shared_ptr<CancellationTokenState> state) : m_state(std::move(state)) {}
    std::shared_ptr<CancellationTokenState> m_state;
};
