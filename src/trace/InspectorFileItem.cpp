#include "trace/InspectorFileItem.h"

#include <QDir>

QUrl InspectorFileItem::standardized(const QUrl& url)
{
    if (!url.isLocalFile())
        return url.adjusted(QUrl::NormalizePathSegments);
    return QUrl::fromLocalFile(QDir::cleanPath(url.toLocalFile()));
}
