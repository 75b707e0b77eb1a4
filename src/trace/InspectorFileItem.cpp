/*
 * Builds a single file item through a temporary InspectorFileLocator and supplies the path rules
 * that the locator uses in turn.
 */
#include "trace/InspectorFileItem.h"

#include "trace/InspectorFileLocator.h"

#include <QDir>
#include <QStringList>

InspectorFileItem InspectorFileItem::make(const OperationCodePreview& preview, const std::optional<QUrl>& directory,
                                          std::optional<ChatOperation::State> state, bool live)
{
    return InspectorFileLocator(directory).make(preview, state, live);
}

bool InspectorFileItem::isNew() const
{
    // A recorded value wins even when it is false; the guess from the kind and the old text serves
    // only when none was recorded.
    if (preview.createdNewFile)
        return *preview.createdNewFile;
    return preview.kind == OperationCodePreview::Kind::write && !preview.oldText;
}

QUrl InspectorFileItem::standardized(const QUrl& url)
{
    if (!url.isLocalFile())
        return url.adjusted(QUrl::NormalizePathSegments);
    return QUrl::fromLocalFile(QDir::cleanPath(url.toLocalFile()));
}

QString InspectorFileItem::normalizedRelativePath(const QString& path)
{
    QStringList stack;
    for (const QString& piece : path.split(u'/', Qt::SkipEmptyParts)) {
        if (piece == u".")
            continue;
        // A ".." cancels only a real name before it. At the start or after another ".." it is
        // kept, so "../../x" stays as it is.
        if (piece == u".." && !stack.isEmpty() && stack.last() != u"..")
            stack.removeLast();
        else
            stack.append(piece);
    }
    return stack.join(u'/');
}
