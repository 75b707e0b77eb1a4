#pragma once

#include "base/CancellationToken.h"
#include "provider/HttpTransfer.h"

#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

class NetworkError;

// Sends the HTTP attempts of one model turn, absorbing at most two transient
// gateway answers or connection failures with a short growing delay that
// honours Retry-After up to 15 seconds.
class ModelGatewayRecovery {
public:
    ModelGatewayRecovery(std::function<void(int code, int retry)> onRetry, std::function<QCoro::Task<>()> waitForResume);

    // One request through the retry policy; returns the transfer of the
    // answer that is handed on. Throws ConnectionError::rejected,
    // RecoverableThinkingDrop, NetworkError, Cancelled.
    QCoro::Task<std::shared_ptr<HttpTransfer>> send(ModelSession session, QNetworkRequest request, QByteArray method,
                                                    QByteArray body, CancellationToken token);

    int retryCount() const { return m_retryCount; }
    // Clock::current().monotonicMs() at the start of the latest attempt.
    qint64 attemptStartedMs() const { return m_attemptStartedMs; }

    // Seconds of a Retry-After value (digits, or an HTTP date relative to now).
    static std::optional<double> retryAfter(const QByteArray& headerValue);
    static bool isTransientConnectError(const NetworkError& error);
    static bool isTransientGatewayStatus(int status);

    static constexpr int maxRetries = 2;
    static constexpr double maxDelaySeconds = 15;

private:
    int m_retryCount = 0;
    qint64 m_attemptStartedMs = 0;
    std::function<void(int, int)> m_onRetry;
    std::function<QCoro::Task<>()> m_waitForResume;
};
