#pragma once

#include <QString>
#include <QUrl>
#include <functional>

// Opens an address in the desktop's default browser: the application GIO
// names for the https scheme, launched for the one address without a shell.
namespace externalbrowser {

inline const QString noBrowser = QStringLiteral("没有找到默认浏览器，请在系统设置中选择默认浏览器。");
inline const QString openFailed = QStringLiteral("浏览器未能打开网页。");

// Returns at once. onFailure runs later on the main thread, at most once,
// with the no-browser text or openFailed followed by the reason; a
// successful launch calls nothing back. The address is passed unchanged.
void open(const QUrl& url, std::function<void(const QString&)> onFailure);

}  // namespace externalbrowser
