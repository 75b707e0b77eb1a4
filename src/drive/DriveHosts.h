#pragma once

#include <QString>
#include <QUrl>

// The Google addresses the Drive link talks to. The app uses google();
// tests point them at a local fake.
struct DriveHosts {
    QUrl apiBase;             // the Drive v3 base, ".../drive/v3"
    QString userContentDomain;  // redirects of downloads may go to its subdomains
    QUrl tokenEndpoint;
    QUrl consentPage;

    static DriveHosts google();
    // google(), or the hosts set last with setCurrent().
    static const DriveHosts& current();
    static void setCurrent(const DriveHosts& hosts);
};
