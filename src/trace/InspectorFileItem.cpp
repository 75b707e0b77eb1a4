#include "trace/InspectorFileItem.h"

#include <QDir>
#include <QStringList>

namespace {

QString expandedTilde(const QString& path)
{
    if (path == u"~" || path.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

}  // namespace

InspectorFileItem InspectorFileItem::make(const OperationCodePreview& preview, const std::optional<QUrl>& directory,
                                          std::optional<ChatOperation::State> state, bool live)
{
    InspectorFileItem item;
    item.preview = preview;
    item.state = state;
    item.isLiveStreaming = live;

    const QString recorded = expandedTilde(preview.filePath.value_or(preview.fileName));
    std::optional<QString> candidate;
    if (recorded.startsWith(u'/'))
        candidate = recorded;
    else if (directory && directory->isLocalFile())
        candidate = directory->toLocalFile() + u'/' + recorded;
    if (candidate && !(live && !preview.filePath))
        item.url = QUrl::fromLocalFile(QDir::cleanPath(*candidate));

    if (item.url) {
        const QString path = item.url->path();
        const QString folder =
            directory && directory->isLocalFile() ? QDir::cleanPath(directory->toLocalFile()) + u'/' : QString();
        item.filePath = !folder.isEmpty() && path.startsWith(folder) ? path.mid(folder.size()) : path;
    } else {
        item.filePath = normalizedRelativePath(recorded);
    }
    return item;
}

bool InspectorFileItem::isNew() const
{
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
        if (piece == u".." && !stack.isEmpty() && stack.last() != u"..")
            stack.removeLast();
        else
            stack.append(piece);
    }
    return stack.join(u'/');
}
