/*
 * Resolves each recorded path to a location, a shown path and an id, and keeps the result for
 * later steps that name the same path. The folder is fixed at construction, which is why cached
 * places never need to be refreshed.
 */
#include "trace/InspectorFileLocator.h"

#include <QDir>

namespace {

QString expandedTilde(const QString& path)
{
    // Only the current user's home is expanded; a form such as "~name/x" is left alone.
    if (path == u"~" || path.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

}  // namespace

InspectorFileLocator::InspectorFileLocator(const std::optional<QUrl>& directory)
{
    if (directory && directory->isLocalFile()) {
        m_directory = directory->toLocalFile();
        // The trailing slash makes the later prefix test respect folder names: "/a/b/" does not
        // match "/a/bc/x".
        m_folder = QDir::cleanPath(*m_directory) + u'/';
    }
}

const InspectorFileLocator::Place& InspectorFileLocator::place(const OperationCodePreview& preview, bool live)
{
    // A live preview naming only a file name gets no location.
    const bool unplaced = live && !preview.filePath;
    const QString& key = preview.filePath ? *preview.filePath : preview.fileName;
    // The two cases need separate caches, because the same name may get a location in one and none
    // in the other.
    QHash<QString, Place>& places = m_places[unplaced ? 1 : 0];
    if (const auto known = places.constFind(key); known != places.cend())
        return *known;
    Place place;
    const QString recorded = expandedTilde(key);
    std::optional<QString> candidate;
    if (recorded.startsWith(u'/'))
        candidate = recorded;
    else if (m_directory)
        candidate = *m_directory + u'/' + recorded;
    if (candidate && !unplaced)
        place.url = QUrl::fromLocalFile(QDir::cleanPath(*candidate));
    if (place.url) {
        const QString path = place.url->path();
        place.filePath = !m_folder.isEmpty() && path.startsWith(m_folder) ? path.mid(m_folder.size()) : path;
        place.id = path;
    } else {
        place.filePath = InspectorFileItem::normalizedRelativePath(recorded);
        place.id = place.filePath;
    }
    // The reference points into the hash, and a later insertion may move its entries, so make
    // copies the fields before place runs again.
    return *places.insert(key, std::move(place));
}

InspectorFileItem InspectorFileLocator::make(const OperationCodePreview& preview,
                                             std::optional<ChatOperation::State> state, bool live, QString* id)
{
    const Place& where = place(preview, live);
    InspectorFileItem item;
    item.preview = preview;
    item.state = state;
    item.isLiveStreaming = live;
    item.url = where.url;
    item.filePath = where.filePath;
    if (id)
        *id = where.id;
    return item;
}
