/*
 * Reads a server-sent event stream until the consumer returns a reply. Chunks go through a
 * decoder, and each event is handed over after any requested pause and a cancellation check. A
 * watchdog, started after the first consumed event, cancels the transfer when the peer falls
 * silent; time spent paused or consuming does not count. If the body ends without a reply, the
 * decoder's last event gets one more chance before the stream is reported as interrupted.
 */
#include "provider/ModelEventStream.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "provider/ConnectionError.h"
#include "provider/NetworkError.h"
#include "provider/ServerSentEventDecoder.h"

#include <algorithm>

namespace {

// Marks the stream stalled and stops its transfer when no byte arrived for
// the time-out while lastActivity is set.
class IdleWatchdog {
public:
    IdleWatchdog(std::weak_ptr<HttpTransfer> transfer, qint64 timeoutMs)
        : m_state(std::make_shared<State>()), m_clock(&Clock::current())
    {
        m_state->transfer = std::move(transfer);
        m_state->timeoutMs = timeoutMs;
        m_state->clock = m_clock;
    }
    ~IdleWatchdog() { stop(); }

    void touch() { m_state->lastActivity = m_clock->monotonicMs(); }
    void pause() { m_state->lastActivity.reset(); }
    bool running() const { return m_state->running; }
    bool timedOut() const { return m_state->timedOut; }

    void start()
    {
        m_state->running = true;
        arm(m_state);
    }
    void stop()
    {
        // Clearing running as well as the timer makes a callback that still fires return at once.
        m_state->running = false;
        if (m_state->timer)
            m_clock->cancel(std::exchange(m_state->timer, 0));
    }

private:
    // Shared with the timer callback, which holds it weakly and so does nothing once the watchdog
    // is gone.
    struct State {
        std::weak_ptr<HttpTransfer> transfer;
        qint64 timeoutMs = 0;
        // Empty while paused: the timer then re-arms for a full time-out instead of expiring.
        std::optional<qint64> lastActivity;
        bool running = false;
        bool timedOut = false;
        Clock::TimerId timer = 0;
        Clock* clock = nullptr;
    };

    // The last sign of the peer: what the read took, or bytes that arrived
    // since, though the main thread has not had them yet.
    static std::optional<qint64> lastSign(const State& state)
    {
        if (!state.lastActivity)
            return std::nullopt;
        const auto transfer = state.transfer.lock();
        return transfer ? std::max(*state.lastActivity, transfer->lastArrivalMs()) : *state.lastActivity;
    }

    static void arm(const std::shared_ptr<State>& state)
    {
        const qint64 now = state->clock->monotonicMs();
        const qint64 deadline = lastSign(*state).value_or(now) + state->timeoutMs;
        std::weak_ptr<State> weak = state;
        state->timer = state->clock->schedule(std::max<qint64>(0, deadline - now), [weak] {
            auto state = weak.lock();
            if (!state || !state->running)
                return;
            // The timer has fired, so stop must not cancel its old id.
            state->timer = 0;
            const std::optional<qint64> last = lastSign(*state);
            // Activity does not move the timer; it is checked on waking. With a time-out of 1000,
            // armed at 5000 and bytes at 5400, it wakes at 6000, sees 600 and re-arms for 400
            // more.
            if (last && state->clock->monotonicMs() - *last >= state->timeoutMs) {
                state->timedOut = true;
                state->running = false;
                if (auto transfer = state->transfer.lock())
                    transfer->cancel();
                return;
            }
            arm(state);
        });
    }

    std::shared_ptr<State> m_state;
    Clock* m_clock;
};

}  // namespace

void ModelEventStream::checkKept(qsizetype kept)
{
    // A length equal to the limit still passes.
    if (kept > maxKeptLength)
        throw WorkspaceError(QStringLiteral("模型回复过大。"));
}

QCoro::Task<QJsonObject> ModelEventStream::read(std::shared_ptr<HttpTransfer> transfer, qint64 idleTimeout,
                                                std::function<QCoro::Task<>()> waitForResume, Consume consume,
                                                CancellationToken token, Settle settle,
                                                std::function<void(int minutes)> silent)
{
    ServerSentEventDecoder decoder(maxEventBytes);
    Clock& clock = Clock::current();
    qint64 lastEventMs = clock.monotonicMs();
    bool silenceTold = false;
    IdleWatchdog watchdog(transfer, idleTimeout);
    qint64 receivedBytes = 0;
    bool bodyEnded = false;

    while (!bodyEnded) {
        std::optional<QByteArray> chunk;
        std::exception_ptr failure;
        try {
            chunk = co_await transfer->read();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // The order matters: the user's cancellation comes first, then the watchdog's, since
            // both can show up as a failed read.
            token.throwIfCancelled();
            if (watchdog.timedOut())
                throw ConnectionError::interruptedStream();
            try {
                std::rethrow_exception(failure);
            } catch (const NetworkError& error) {
                if (error.code() == NetworkError::cancelled)
                    throw Cancelled();
                // Only these two codes fall through to the end-of-body handling; other network
                // errors leave the method.
                if (error.code() != NetworkError::networkConnectionLost && error.code() != NetworkError::notConnectedToInternet)
                    throw;
            }
            // A dropped connection counts as the end of the body.
            break;
        }
        if (!chunk)
            break;
        // The watchdog's cancel may also surface as a normal chunk, so the flag is checked here
        // too.
        if (watchdog.timedOut())
            throw ConnectionError::interruptedStream();
        // The bytes of one chunk arrived together.
        if (watchdog.running())
            watchdog.touch();
        // The chunk is decoded in one pass, up to the cap; the events of the
        // bytes within it come before the cap's error.
        const qsizetype allowed = qsizetype(std::min<qint64>(chunk->size(), maxStreamBytes - receivedBytes));
        // With a cap of 100 and 90 bytes received, a chunk of 25 is decoded for its first 10
        // bytes, and the size error follows after their events.
        decoder.push(QByteArrayView(*chunk).first(allowed));
        receivedBytes += allowed;
        while (std::optional<QString> payload = decoder.next()) {
            lastEventMs = clock.monotonicMs();
            silenceTold = false;
            // Stops the idle count, so a long pause or a slow consumer is not taken for a silent
            // peer.
            watchdog.pause();
            if (waitForResume)
                co_await waitForResume();
            // Checked after the wait, because the turn may be cancelled while paused.
            token.throwIfCancelled();
            if (std::optional<QJsonObject> reply = consume(*payload)) {
                watchdog.stop();
                co_return *reply;
            }
            watchdog.touch();
            // Starting only now means that the wait for the first event is not limited by this
            // watchdog.
            if (!watchdog.running())
                watchdog.start();
        }
        if (settle)
            settle();
        // Bytes came, yet no event for minutes: the service sends nothing but keep-alives.
        if (silent && !silenceTold && clock.monotonicMs() - lastEventMs >= silentNoticeMs) {
            // Told once per silence, until the next event resets it. The minutes are rounded down:
            // 150,000 ms gives 2.
            silenceTold = true;
            silent(int((clock.monotonicMs() - lastEventMs) / 60'000));
        }
        if (allowed < chunk->size())
            throw WorkspaceError(QStringLiteral("模型回复过大。"));
    }

    token.throwIfCancelled();
    // A body that ended because the watchdog cancelled it must not pass for a regular end.
    if (watchdog.timedOut())
        throw ConnectionError::interruptedStream();
    watchdog.stop();
    // Gives a stream that closed right after its last event the chance to complete. With no such
    // event, or no reply from it, the read counts as interrupted.
    const std::optional<QString> last = decoder.finalModelEvent();
    if (!last)
        throw ConnectionError::interruptedStream();
    if (waitForResume)
        co_await waitForResume();
    token.throwIfCancelled();
    if (std::optional<QJsonObject> reply = consume(*last))
        co_return *reply;
    throw ConnectionError::interruptedStream();
}
