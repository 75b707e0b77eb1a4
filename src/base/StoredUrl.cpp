/*
 * Keeps URLs as text and goes through QUrl only to check, build or read them, so parse hands back
 * the caller's own spelling.
 */
#include "base/StoredUrl.h"

#include <QDir>

std::optional<StoredUrl> StoredUrl::parse(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return StoredUrl(text);
}

StoredUrl StoredUrl::fromLocalPath(const QString& path, bool folder)
{
    // A relative path is resolved against the current directory, and cleaning drops a trailing
    // "/".
    QString clean = QDir::cleanPath(QDir(path).absolutePath());
    QString text = QString::fromLatin1(QUrl::fromLocalFile(clean).toEncoded());
    // The root already ends with "/" and must not get a second one.
    if (folder && !text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    return StoredUrl(text);
}

bool StoredUrl::isLocalFile() const
{
    return url().isLocalFile();
}

QString StoredUrl::localPath() const
{
    const QUrl parsed = url();
    if (!parsed.isLocalFile())
        return {};
    QString path = parsed.toLocalFile();
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}
