/*
 * Decides which addresses the in-app browser accepts and finds the files installed with the app.
 * typed() turns the user's text into a URL and leaves the final verdict to isWebURL().
 * demoFixture() looks its page up through resourceFile(), and isDemoFixture() compares against
 * those results. No lookup result is kept here, so each call checks the disk again.
 */
#include "web/BrowserAddress.h"

#include "platform/AppLayout.h"

#include <QFileInfo>

namespace browseraddress {

bool isWebURL(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty() && url.userName().isEmpty() &&
           url.password().isEmpty();
}

QString origin(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == u"https" ? 443 : 80);
    return scheme + QStringLiteral("://") + url.host().toLower() + u':' + QString::number(port);
}

std::optional<QString> resourceFile(const QString& relative)
{
    QStringList places;
    const AppLayout layout = AppLayout::current();
    if (!layout.dataFolder.isEmpty())
        places.append(layout.dataFolder + u'/' + relative);
#ifdef TAMSEL_SOURCE_RESOURCES
    // Only for programs of the build tree: an installed one reads no file from
    // the path its sources had on the machine that built it.
    if (!layout.installed)
        places.append(QStringLiteral(TAMSEL_SOURCE_RESOURCES) + u'/' + relative);
#endif
    for (const QString& place : places) {
        const QFileInfo info(place);
        // The data folder is tried first and wins; a directory of that name is passed over.
        if (info.isFile())
            return info.absoluteFilePath();
    }
    return std::nullopt;
}

std::optional<QUrl> demoFixture(int index)
{
    if (index < 0 || index > 2)
        return std::nullopt;
    const std::optional<QString> file =
        resourceFile(QStringLiteral("DemoPages/quote-%1.html").arg(index + 1));
    if (!file)
        return std::nullopt;
    return QUrl::fromLocalFile(*file);
}

bool isDemoFixture(const QUrl& url)
{
    for (int i = 0; i < 3; ++i) {
        // Whole URLs are compared, so a fixture with a query or fragment added does not match.
        if (const std::optional<QUrl> fixture = demoFixture(i); fixture && *fixture == url)
            return true;
    }
    return false;
}

std::optional<QUrl> typed(const QString& text)
{
    const QString trimmed = text.trimmed();
    for (const QChar c : trimmed) {
        if (c.isSpace())
            return std::nullopt;
    }
    const QString candidate = trimmed.contains(QStringLiteral("://")) ? trimmed : QStringLiteral("https://") + trimmed;
    const QUrl url(candidate, QUrl::StrictMode);
    if (trimmed.isEmpty() || !url.isValid() || !isWebURL(url))
        return std::nullopt;
    return url;
}

}  // namespace browseraddress
