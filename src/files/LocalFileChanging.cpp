/*
 * Carries out the changes to folders and files on a path that was already resolved, and returns
 * the sentence that reports the result. Text edits read the file, work in memory and write once at
 * the end. Callbacks run only after the disk operation has returned, so a throw on the way
 * announces nothing.
 */
#include "files/LocalFileChanging.h"

#include "base/Errors.h"
#include "files/LocalFilePaths.h"
#include "files/LocalFileTransfer.h"
#include "files/LocalTextFile.h"
#include "platform/Trash.h"

#include <QStringDecoder>

namespace LocalFiles {

// Parents are made as needed, and a folder that already exists counts as success.
QString createDirectory(const QString& target, const QString& requested)
{
    createFolders(target);
    return QStringLiteral("文件夹已就绪：") + requested;
}

QString writeTextFile(const QString& target, const QString& requested, const QString& content, bool replace,
                      const WriteCallback& onWrite)
{
    const std::optional<QString> previous = write(content.toUtf8(), target, replace);
    if (onWrite)
        onWrite(target, previous, content);
    return QStringLiteral("已写入文本：") + requested;
}

QString editTextFile(const QString& target, const QString& requested, const QList<EditHunk>& edits, const WriteCallback& onWrite)
{
    const QString text = readText(target);
    const QByteArray original = text.toUtf8();
    // Hunks apply in order to one buffer, so the second hunk searches the first one's result.
    // Nothing is written before the loop ends: if hunk 2 of 3 throws, the file is untouched.
    QByteArray working = original;
    int changes = 0;
    for (qsizetype n = 0; n < edits.size(); ++n) {
        const EditHunk& edit = edits[n];
        try {
            EditResult result = applySurgicalEdit(working, edit.oldText, edit.newText, edit.replaceAll);
            // The limit counts UTF-8 bytes and is checked after each hunk, inside the try, so the
            // message names the hunk that went over.
            if (result.bytes.size() > kTextLimit)
                throw WorkspaceError(QStringLiteral("修改后超出文本文件大小范围。"));
            working = std::move(result.bytes);
            changes += result.count;
        } catch (const WorkspaceError& error) {
            throw WorkspaceError(QStringLiteral("第 ") + QString::number(n + 1) + QStringLiteral(" 处修改失败：") + error.message()
                                 + QLatin1Char(' ') + lineHint(text, edit.oldText));
        }
    }
    write(working, target, true, original);
    const QString newText = QString::fromUtf8(working);
    if (onWrite)
        onWrite(target, text, newText);
    return QStringLiteral("已修改：") + requested + QStringLiteral("（") + QString::number(changes) + QStringLiteral(" 处）");
}

QCoro::Task<QString> transferItem(QString source, QString destination, bool copy, MoveCallback onMove,
                                  CancellationToken cancellation)
{
    // The prefix test is true for equal paths too, so this also stops a transfer onto itself.
    if (hasPrefixComponents(destination, source))
        throw WorkspaceError(QStringLiteral("目标路径与来源相同，或位于来源目录内。"));
    co_await transfer(source, destination, copy, cancellation);
    if (!copy && onMove)
        onMove(source, destination);
    co_return (copy ? QStringLiteral("已复制至：") : QStringLiteral("已移动至：")) + destination;
}

QString trashItem(const QString& target, const QString& requested)
{
    if (target == u"/")
        throw WorkspaceError(QStringLiteral("无法将磁盘根目录移到废纸篓。"));
    const QString location = trash::moveToTrash(target);
    return QStringLiteral("已移至废纸篓：") + requested + QStringLiteral("\n废纸篓位置：") + location;
}

}  // namespace LocalFiles
