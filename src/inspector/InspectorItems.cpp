#include "inspector/InspectorItems.h"

#include "base/IcuRegex.h"
#include "inspector/InspectorPaths.h"
#include "trace/InspectorFileLocator.h"

#include <QHash>

namespace inspectoritems {

namespace {

using State = ChatOperation::State;

bool finishedAndApplied(const InspectorFileItem& item)
{
    return item.state == State::applied && !item.isLiveStreaming;
}

bool isPage(const QString& extension)
{
    return extension == u"html" || extension == u"htm" || extension == u"svg";
}

bool completeMarkup(const InspectorFileItem& item, const QString& extension)
{
    if (item.preview.isTruncated.value_or(false))
        return false;
    const QString text = item.preview.content.toString().trimmed().toLower();
    if (extension == u"svg") {
        static const IcuRegex selfClosing(QStringLiteral("<svg\\b[^>]*\\s*/>$"));
        return text.endsWith(QStringLiteral("</svg>")) || selfClosing.contains(text);
    }
    static const IcuRegex htmlElement(QStringLiteral("<html\\b"));
    static const IcuRegex closingTag(QStringLiteral("</[a-z][\\w:-]*\\s*>$"));
    if (htmlElement.contains(text))
        return text.endsWith(QStringLiteral("</html>"));
    return closingTag.contains(text);
}

}  // namespace

QString icon(const InspectorFileItem& item)
{
    const QString extension = inspectorpaths::extension(item.preview.fileName);
    if (extension == u"swift")
        return QStringLiteral("swift");
    if (extension == u"html" || extension == u"htm" || extension == u"svg" || extension == u"xml")
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    if (extension == u"json" || extension == u"js" || extension == u"ts" || extension == u"jsx" || extension == u"tsx"
        || extension == u"css")
        return QStringLiteral("curlybraces");
    if (extension == u"py" || extension == u"sh" || extension == u"bash" || extension == u"zsh")
        return QStringLiteral("terminal");
    return QStringLiteral("doc.text");
}

bool hasSnapshot(const InspectorFileItem& item)
{
    const OperationCodePreview& preview = item.preview;
    if (!finishedAndApplied(item) || !preview.isFileSnapshot.value_or(false))
        return false;
    if (preview.isTruncated.value_or(false) || preview.baselineUnavailable.value_or(false))
        return false;
    if (item.isNew())
        return preview.kind == OperationCodePreview::Kind::write && !preview.oldText;
    return preview.kind == OperationCodePreview::Kind::edit && preview.oldText.has_value();
}

bool canRollback(const InspectorFileItem& item, const QList<QUrl>& roots)
{
    if (!hasSnapshot(item) || !item.url || !item.url->isLocalFile())
        return false;
    // The recorded path, before "~" is expanded, must be absolute.
    if (!item.preview.filePath || !item.preview.filePath->startsWith(u'/'))
        return false;
    const QString path = item.url->toLocalFile();
    if (path.section(u'/', -1) != item.preview.fileName || OperationCodePreview::isSensitivePath(path))
        return false;
    if (item.recordedOutput && InspectorFileItem::standardized(*item.recordedOutput) == *item.url)
        return true;
    return inspectorpaths::insideAny(*item.url, roots);
}

std::optional<QUrl> existingFile(const InspectorFileItem& item)
{
    if (!item.url || !item.url->isLocalFile() || !inspectorpaths::isRegularFile(item.url->toLocalFile()))
        return std::nullopt;
    return item.url;
}

std::optional<QUrl> previewFile(const InspectorFileItem& item, const QList<QUrl>& roots)
{
    const QString extension = inspectorpaths::extension(item.preview.fileName);
    if (!isPage(extension) || !finishedAndApplied(item))
        return std::nullopt;
    const std::optional<QUrl> existing = existingFile(item);
    if (!existing)
        return std::nullopt;
    const QUrl file = InspectorFileItem::standardized(*existing);
    if (item.recordedOutput && InspectorFileItem::standardized(*item.recordedOutput) == file
        && inspectorpaths::extension(file.toLocalFile()) == extension
        && !inspectorpaths::isLinkOrUnknown(file.toLocalFile()))
        return file;
    const QUrl resolved = inspectorpaths::resolved(file);
    if (inspectorpaths::extension(resolved.toLocalFile()) != extension)
        return std::nullopt;
    if (inspectorpaths::insideAny(resolved, roots))
        return resolved;
    return std::nullopt;
}

bool prefersPreview(const InspectorFileItem& item, const QList<QUrl>& roots)
{
    const QString extension = inspectorpaths::extension(item.preview.fileName);
    if (!isPage(extension) || !finishedAndApplied(item))
        return false;
    if (previewFile(item, roots))
        return true;
    return completeMarkup(item, extension);
}

std::optional<InspectorFileItem> selected(const QList<InspectorFileItem>& items, const std::optional<QString>& path)
{
    if (items.isEmpty())
        return std::nullopt;
    if (!path)
        return items.first();
    for (const InspectorFileItem& item : items)
        if (item.id() == *path)
            return item;
    const QString name = path->section(u'/', -1);
    const InspectorFileItem* only = nullptr;
    int named = 0;
    for (const InspectorFileItem& item : items) {
        if (item.preview.fileName == name) {
            only = &item;
            ++named;
        }
    }
    return named == 1 ? *only : items.first();
}

QList<InspectorFileItem> items(const QList<ChatOperation>& operations, const std::optional<ChatOperation>& current,
                               const std::optional<OperationCodePreview>& preparing,
                               const std::optional<QUrl>& directory)
{
    QList<InspectorFileItem> result;
    QHash<QString, qsizetype> positions;
    InspectorFileLocator locator(directory);
    QString id;
    auto include = [&](InspectorFileItem item) {
        const auto known = positions.constFind(id);
        if (known == positions.cend()) {
            positions.insert(id, result.size());
            result.append(std::move(item));
            return;
        }
        InspectorFileItem& earlier = result[*known];
        const bool keepsApplied = earlier.state == State::applied && item.state != State::applied;
        if (keepsApplied && (earlier.preview.isFileSnapshot.value_or(false) || !item.isLiveStreaming))
            return;
        earlier = std::move(item);
    };

    for (const ChatOperation& operation : operations)
        if (operation.codePreview)
            include(locator.make(*operation.codePreview, operation.state, false, &id));
    if (preparing)
        include(locator.make(*preparing, State::draft, true, &id));
    if (current && current->codePreview) {
        const State state = current->state.value_or(State::draft);
        include(locator.make(*current->codePreview, state, state != State::applied, &id));
    }
    return result;
}

}  // namespace inspectoritems
