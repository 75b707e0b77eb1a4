#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// The in-app browser's address rules and its installed pages.
namespace browseraddress {

// http or https, a non-empty host, no user name and no password.
bool isWebURL(const QUrl& url);
// "scheme://host:port" lower-cased, the port made explicit (443 for https, else 80).
QString origin(const QUrl& url);
// The file address of demonstration page index (0 to 2); none when it is not installed.
std::optional<QUrl> demoFixture(int index);
bool isDemoFixture(const QUrl& url);
// An address typed by the user: trimmed, "https://" put before a text without
// "://"; none for a text with white space inside or that is no web address.
std::optional<QUrl> typed(const QString& text);
// A file of the app's data folder (AppLayout: share/tamsel when installed,
// beside the program in the build tree), else, for a program of the build
// tree, in the source tree; none when neither has it.
std::optional<QString> resourceFile(const QString& relative);

}  // namespace browseraddress
