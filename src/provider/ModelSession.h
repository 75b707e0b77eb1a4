#pragma once

class QNetworkAccessManager;

// An HTTP session for provider requests: no cache, no cookies, no stored
// credentials, redirects refused. requestTimeoutMs bounds a wait for more
// data, resourceTimeoutMs a whole transfer.
struct ModelSession {
    QNetworkAccessManager* manager = nullptr;
    int requestTimeoutMs = 180'000;
    int resourceTimeoutMs = 1'800'000;

    // 180 s / 1800 s.
    static const ModelSession& standard();
    // 600 s / 3600 s, for high and maximum reasoning effort.
    static const ModelSession& extended();
    // A manager with the settings above (no cookie jar, manual redirects), owned by the application.
    static QNetworkAccessManager* newManager();
    // Gives a manager of any thread the settings above.
    static void configure(QNetworkAccessManager* manager);
};
