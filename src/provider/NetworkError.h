#pragma once

#include "base/Errors.h"

#include <QList>
#include <QString>
#include <optional>

class QSslError;

// A failed transfer, classified by the URL loading codes the recovery rules
// name (negative numbers). underlyingCode: a certificate problem beneath a
// failed secure connection.
class NetworkError : public UserFacingError {
public:
    enum Code : int {
        unknown = -1,
        cancelled = -999,
        badURL = -1000,
        timedOut = -1001,
        cannotFindHost = -1003,
        cannotConnectToHost = -1004,
        networkConnectionLost = -1005,
        dnsLookupFailed = -1006,
        notConnectedToInternet = -1009,
        badServerResponse = -1011,
        secureConnectionFailed = -1200,
        serverCertificateHasBadDate = -1201,
        serverCertificateUntrusted = -1202,
        serverCertificateHasUnknownRoot = -1203,
        serverCertificateNotYetValid = -1204,
        clientCertificateRejected = -1205,
        clientCertificateRequired = -1206,
        // Not a URL loading code: a certificate made out for another host name.
        serverCertificateNameMismatch = -1290,
    };

    explicit NetworkError(int code, std::optional<int> underlyingCode = std::nullopt, const QString& detail = {});

    int code() const { return m_code; }
    std::optional<int> underlyingCode() const { return m_underlying; }

    static bool isCertificateCode(int code);
    static QString messageFor(int code, std::optional<int> underlyingCode, const QString& detail);

private:
    int m_code;
    std::optional<int> m_underlying;
};

// The certificate code for the first TLS error that is one; nullopt when none is.
std::optional<int> certificateErrorCode(const QList<QSslError>& errors);
