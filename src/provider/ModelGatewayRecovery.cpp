/*
 * Opens a transfer repeatedly until its answer can be handed on or the retries are used up. Each
 * attempt is sorted by the status and connect-error tests: a non-transient answer, even an error
 * status, goes back to the caller with its body unread, while a transient one costs a retry and a
 * pause. The retry count lives in the object, so several sends through one instance share the same
 * two retries.
 */
#include "provider/ModelGatewayRecovery.h"

#include "base/Async.h"
#include "base/Clock.h"
#include "provider/ConnectionError.h"
#include "provider/NetworkError.h"

#include <QLocale>
#include <cmath>

ModelGatewayRecovery::ModelGatewayRecovery(std::function<void(int, int)> onRetry, std::function<QCoro::Task<>()> waitForResume)
    : m_attemptStartedMs(Clock::current().monotonicMs()), m_onRetry(std::move(onRetry)), m_waitForResume(std::move(waitForResume))
{
}

bool ModelGatewayRecovery::isTransientGatewayStatus(int status)
{
    return ConnectionError::rejected(status).isTransientGateway();
}

// Blank or malformed values give nullopt, which send treats as no requested wait. A date already
// past gives a negative number, which loses to send's own minimum delay.
std::optional<double> ModelGatewayRecovery::retryAfter(const QByteArray& headerValue)
{
    QByteArray value = headerValue;
    while (!value.isEmpty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove(0, 1);
    while (!value.isEmpty() && (value.back() == ' ' || value.back() == '\t'))
        value.chop(1);
    if (value.isEmpty())
        return std::nullopt;
    if (std::all_of(value.cbegin(), value.cend(), [](char c) { return c >= '0' && c <= '9'; })) {
        bool ok = false;
        const double seconds = value.toDouble(&ok);
        return ok ? std::optional<double>(seconds) : std::nullopt;
    }
    QString text = QString::fromLatin1(value);
    // "EEE, dd MMM yyyy HH:mm:ss zzz" in GMT.
    const qsizetype zone = text.lastIndexOf(QLatin1Char(' '));
    if (zone < 0)
        return std::nullopt;
    const QString name = text.mid(zone + 1);
    if (name != QStringLiteral("GMT") && name != QStringLiteral("UTC"))
        return std::nullopt;
    const QDateTime date = QLocale(QLocale::English, QLocale::UnitedStates)
                               .toDateTime(text.left(zone), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"));
    if (!date.isValid())
        return std::nullopt;
    QDateTime utc = date;
    // The text was parsed as local time; this relabels the same clock reading as UTC without
    // shifting it, so 07:28:00 stays 07:28:00.
    utc.setTimeSpec(Qt::UTC);
    return double(Clock::current().now().msecsTo(utc)) / 1000.0;
}

bool ModelGatewayRecovery::isTransientConnectError(const NetworkError& error)
{
    switch (error.code()) {
    case NetworkError::networkConnectionLost:
    case NetworkError::cannotConnectToHost:
    case NetworkError::dnsLookupFailed:
    case NetworkError::secureConnectionFailed: break;
    default: return false;
    }
    // A certificate problem beneath one of these codes would fail the same way again, so it is not
    // retried.
    return !(error.underlyingCode() && NetworkError::isCertificateCode(*error.underlyingCode()));
}

QCoro::Task<std::shared_ptr<HttpTransfer>> ModelGatewayRecovery::send(ModelSession session, QNetworkRequest request, QByteArray method,
                                                                       QByteArray body, CancellationToken token)
{
    for (;;) {
        token.throwIfCancelled();
        m_attemptStartedMs = Clock::current().monotonicMs();
        std::shared_ptr<HttpTransfer> transfer;
        std::optional<NetworkError> connectFailure;
        try {
            transfer = co_await HttpTransfer::open(session, request, method, body, token);
        } catch (const NetworkError& error) {
            if (!isTransientConnectError(error) || token.isCancelled())
                throw;
            // co_await is not allowed inside a catch block, so a retryable failure is kept and
            // dealt with after it.
            connectFailure = error;
        }
        double delay = 0;
        if (transfer) {
            const int status = transfer->status();
            if (!isTransientGatewayStatus(status))
                co_return transfer;
            transfer->cancel();
            const double after = retryAfter(transfer->header("Retry-After")).value_or(0);
            if (m_retryCount >= maxRetries)
                throw ConnectionError::rejected(status);
            // The wait grows with the retries used, 1 s and then 2 s, unless the server asks for
            // longer: Retry-After 7 gives 7 s, while 20 exceeds maxDelaySeconds and throws the
            // rejection at once.
            delay = std::max(after, double(m_retryCount + 1));
            if (delay > maxDelaySeconds)
                throw ConnectionError::rejected(status);
            ++m_retryCount;
            if (m_onRetry)
                m_onRetry(status, m_retryCount);
        } else {
            if (m_retryCount >= maxRetries) {
                if (connectFailure->code() == NetworkError::networkConnectionLost)
                    throw RecoverableThinkingDrop(std::make_exception_ptr(*connectFailure));
                throw *connectFailure;
            }
            delay = m_retryCount + 1;
            ++m_retryCount;
            if (m_onRetry)
                m_onRetry(connectFailure->code(), m_retryCount);
        }
        transfer.reset();
        co_await async::sleep(std::chrono::milliseconds(qint64(std::ceil(delay * 1000))), token);
        if (m_waitForResume)
            co_await m_waitForResume();
    }
}
