/*
 * Turns pasted text into a ReviewRequestLink, or none as soon as one check fails. parse() tests
 * scheme and authority, takes project and number from the path by the rules of the host, validates
 * both, then rebuilds webURL from them. Query, fragment and further path pieces of the pasted link
 * are therefore dropped.
 */
#include "review/ReviewRequestLink.h"

#include <QStringList>

namespace {

// Accepted pieces go unescaped into URLs. '%' is not allowed, so a piece still holding an escape
// such as %2F is refused; "." and ".." would act as path steps.
bool safeProjectPiece(const QString& piece)
{
    if (piece == u"." || piece == u"..")
        return false;
    for (QChar c : piece) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                             u == u'-' || u == u'_' || u == u'.';
        if (!allowed)
            return false;
    }
    return !piece.isEmpty();
}

// Digits are checked by hand because toLongLong also accepts a sign or surrounding blanks: "+5" is
// refused here. Zero and numbers beyond qint64 give none.
std::optional<qint64> requestNumber(const QString& piece)
{
    if (piece.isEmpty())
        return std::nullopt;
    for (QChar c : piece) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 number = piece.toLongLong(&ok);
    if (!ok || number < 1)
        return std::nullopt;
    return number;
}

}  // namespace

QString ReviewRequestLink::serviceName(Service service)
{
    return service == Service::github ? QStringLiteral("GitHub") : QStringLiteral("GitLab");
}

std::optional<ReviewRequestLink> ReviewRequestLink::parse(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != u"https")
        return std::nullopt;
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    // Port 443 written out is refused too, since only -1 passes. A bare '@' or a trailing ':' can
    // leave userInfo() empty and port() at -1, hence the tests on the authority text.
    if (host.isEmpty() || !url.userInfo().isEmpty() || url.port() != -1 ||
        url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@')) ||
        url.authority(QUrl::FullyEncoded).endsWith(QLatin1Char(':')))
        return std::nullopt;
    const QStringList pieces = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);

    ReviewRequestLink link;
    QStringList project;
    QString numberPiece;
    if (host == QLatin1String(kGitHubWebHost)) {
        if (pieces.size() < 4 || pieces.at(2) != u"pull")
            return std::nullopt;
        link.service = Service::github;
        project = pieces.mid(0, 2);
        numberPiece = pieces.at(3);
    } else if (host == QLatin1String(kGitLabWebHost)) {
        // For group/sub/app/-/merge_requests/7 j is 3: the project is the first three pieces and
        // the number is piece 5. j < 2 also covers -1, when there is no "-" piece.
        const qsizetype j = pieces.indexOf(QStringLiteral("-"));
        if (j < 2 || j + 2 >= pieces.size() || pieces.at(j + 1) != u"merge_requests")
            return std::nullopt;
        link.service = Service::gitlab;
        project = pieces.mid(0, j);
        numberPiece = pieces.at(j + 2);
    } else {
        return std::nullopt;
    }
    for (const QString& piece : project) {
        if (!safeProjectPiece(piece))
            return std::nullopt;
    }
    const auto number = requestNumber(numberPiece);
    if (!number)
        return std::nullopt;

    link.project = project.join(QLatin1Char('/'));
    link.number = *number;
    link.webURL = QUrl(QStringLiteral("https://") + host + QLatin1Char('/') + link.project +
                           (link.service == Service::github ? QStringLiteral("/pull/") : QStringLiteral("/-/merge_requests/")) +
                           QString::number(link.number),
                       QUrl::StrictMode);
    if (!link.webURL.isValid())
        return std::nullopt;
    return link;
}
