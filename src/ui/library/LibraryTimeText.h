#pragma once

#include <QDateTime>
#include <QString>

// Dates and relative times of the library views, in the user's locale through ICU.
namespace librarytimetext {

// The locale's medium date, in local time.
QString date(const QDateTime& when, const QString& locale = {});
// "3 分钟前", "昨天" and the like, against now.
QString relative(const QDateTime& when, const QDateTime& now, const QString& locale = {});

}  // namespace librarytimetext
