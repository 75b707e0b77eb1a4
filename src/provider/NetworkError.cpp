/*
 * Builds the user-facing text for failed transfers and maps Qt's TLS errors to the certificate
 * codes used here. certificateErrorCode() picks a code from Qt's list, and messageFor() words it,
 * whether it arrives as the main code or as the underlying code of a failed secure connection.
 */
#include "provider/NetworkError.h"

#include <QSslError>

// messageFor() is static, so it can run here before the base class exists. The detail survives
// only inside the message; the two codes stay readable.
NetworkError::NetworkError(int code, std::optional<int> underlyingCode, const QString& detail)
    : UserFacingError(messageFor(code, underlyingCode, detail)), m_code(code), m_underlying(underlyingCode)
{
}

bool NetworkError::isCertificateCode(int code)
{
    // The codes are negative, so the bad-date code (-1201) is the upper end and
    // clientCertificateRequired (-1206) the lower. -1203 passes and -1200 does not; the name
    // mismatch (-1290) lies outside the range and needs its own test.
    return (code <= serverCertificateHasBadDate && code >= clientCertificateRequired) ||
           code == serverCertificateNameMismatch;
}

QString NetworkError::messageFor(int code, std::optional<int> underlyingCode, const QString& detail)
{
    switch (code) {
    case cancelled: return QStringLiteral("网络请求已取消。");
    case badURL: return QStringLiteral("请求地址无效。");
    case timedOut: return QStringLiteral("网络请求超时。");
    case cannotFindHost: return QStringLiteral("找不到指定主机名的服务器。");
    case cannotConnectToHost: return QStringLiteral("无法连接到服务器。");
    case networkConnectionLost: return QStringLiteral("网络连接已中断。");
    case dnsLookupFailed: return QStringLiteral("域名解析失败。");
    case notConnectedToInternet: return QStringLiteral("当前没有网络连接。");
    case badServerResponse: return QStringLiteral("服务器返回了无法识别的响应。");
    case secureConnectionFailed: {
        QString reason;
        // 0 matches no case, so a missing or unlisted underlying code leaves just the general TLS
        // sentence.
        switch (underlyingCode.value_or(0)) {
        case serverCertificateHasBadDate: reason = QStringLiteral("服务器证书已过期。"); break;
        case serverCertificateUntrusted: reason = QStringLiteral("服务器证书不受信任。"); break;
        case serverCertificateHasUnknownRoot:
            reason = QStringLiteral("服务器证书的根证书未知：它不在系统证书库中，也不在 SSL_CERT_FILE 或 SSL_CERT_DIR "
                                    "指定的证书中。使用私有证书颁发机构时，请把它的根证书加入系统证书库，"
                                    "或用 SSL_CERT_FILE / SSL_CERT_DIR 指向它。");
            break;
        case serverCertificateNameMismatch:
            reason = QStringLiteral("服务器证书是为其他主机名签发的，与请求的地址不符。");
            break;
        case serverCertificateNotYetValid: reason = QStringLiteral("服务器证书尚未生效。"); break;
        case clientCertificateRejected: reason = QStringLiteral("服务器拒绝了客户端证书。"); break;
        case clientCertificateRequired: reason = QStringLiteral("服务器要求客户端证书。"); break;
        default: break;
        }
        return QStringLiteral("无法建立安全连接（TLS）。") + reason;
    }
    default: break;
    }
    // A certificate code given as the main code is worded as a failed secure connection with that
    // code beneath it: -1202 becomes -1200 over -1202. The recursion ends there, because -1200
    // returns inside the switch.
    if (isCertificateCode(code))
        return messageFor(secureConnectionFailed, code, detail);
    return detail.isEmpty() ? QStringLiteral("网络请求失败。") : QStringLiteral("网络请求失败：") + detail;
}

std::optional<int> certificateErrorCode(const QList<QSslError>& errors)
{
    // List order decides: expired followed by a name mismatch gives -1201. NoError entries are
    // passed over, and an error not named here counts as untrusted.
    for (const QSslError& error : errors) {
        switch (error.error()) {
        case QSslError::CertificateExpired: return NetworkError::serverCertificateHasBadDate;
        case QSslError::CertificateNotYetValid: return NetworkError::serverCertificateNotYetValid;
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToGetIssuerCertificate: return NetworkError::serverCertificateHasUnknownRoot;
        case QSslError::HostNameMismatch: return NetworkError::serverCertificateNameMismatch;
        case QSslError::NoError: break;
        default: return NetworkError::serverCertificateUntrusted;
        }
    }
    return std::nullopt;
}
