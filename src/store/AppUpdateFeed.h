#pragma once

#include "store/AppVersion.h"

#include <QCoroTask>
#include <QUrl>

// The maker's update feed: the manifest document and the download page on
// the update host, which the app takes from its build configuration.
struct AppUpdateFeed {
    QUrl manifest;
    QUrl downloads;

    static constexpr qint64 maxBytes = 16384;

    // "https://" + host + "/updates/latest.json" and "https://" + host + "/#downloads".
    static AppUpdateFeed forHost(const QString& host);

    // One GET of the manifest without cache, cookies, stored credentials or
    // redirects: 10 s without data, 15 s in all, at most maxBytes. Throws
    // std::runtime_error for every failure.
    QCoro::Task<AppRelease> fetch() const;
};
