/*
 * Decides which controls the inspector document shows for one file and words their texts, without
 * performing the actions. The rules about files on disk and previews come from inspectoritems, so
 * each answer holds only for the moment of the call. The preview mode found first is passed on to
 * the action list.
 */
#include "inspector/InspectorDocumentActions.h"

#include "base/Errors.h"
#include "commands/LocalWebLink.h"
#include "inspector/InspectorItems.h"
#include "inspector/InspectorPaths.h"

namespace inspectordocument {

bool inPreviewMode(const InspectorFileItem& item, const QList<QUrl>& roots, bool restored,
                   std::optional<bool> previewChoice)
{
    // A restored or still streaming file shows its code even when previewChoice is true.
    if (restored || item.isLiveStreaming)
        return false;
    return previewChoice ? *previewChoice : inspectoritems::prefersPreview(item, roots);
}

bool offersRollback(const InspectorFileItem& item, const QList<QUrl>& roots, bool restored)
{
    return !restored && inspectoritems::existingFile(item) && inspectoritems::canRollback(item, roots);
}

Confirmation confirmation(const InspectorFileItem& item)
{
    const bool isNew = item.isNew();
    return {QStringLiteral("回退「") + item.preview.fileName + QStringLiteral("」到本轮修改前？"),
            item.filePath + u'\n'
                + (isNew ? QStringLiteral("此文件为本轮新建，将移入废纸篓。")
                         : QStringLiteral("将恢复修改前的内容。如果文件已再次更改，回退会自动取消。")),
            isNew ? QStringLiteral("移入废纸篓") : QStringLiteral("回退快照"), QStringLiteral("取消")};
}

// An existing page.html in preview mode gets all four actions; a file gone from disk, shown as
// code, gets only the copy action. An svg gets no browser action.
QList<Action> actions(const InspectorFileItem& item, bool previewMode)
{
    QList<Action> list;
    if (previewMode)
        list.append({Action::Kind::refreshPreview, QStringLiteral("刷新预览"), QStringLiteral("arrow.clockwise")});
    list.append({Action::Kind::copyCode, QStringLiteral("复制代码"), QStringLiteral("doc.on.doc")});
    if (inspectoritems::existingFile(item)) {
        list.append({Action::Kind::reveal, QStringLiteral("在文件管理器中定位"), QStringLiteral("folder")});
        const QString extension = inspectorpaths::extension(item.preview.fileName);
        if (extension == u"html" || extension == u"htm")
            list.append({Action::Kind::openInBrowser, QStringLiteral("在默认浏览器打开"), QStringLiteral("safari")});
    }
    return list;
}

QString copiedText(const InspectorFileItem& item)
{
    return item.preview.content.toString();
}

QUrl browserDestination(const InspectorFileItem& item)
{
    // Looks at the disk again, because the file may have gone since the action list was built.
    const std::optional<QUrl> file = inspectoritems::existingFile(item);
    if (!file)
        throw WorkspaceError(QStringLiteral("无法读取「") + item.preview.fileName
                             + QStringLiteral("」。文件可能已移动、被删除，或 Tamsel 没有读取权限。"));
    return localweblink::destination(*file);
}

}  // namespace inspectordocument
