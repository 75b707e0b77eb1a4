/*
 * Turns pasted or dropped data into attachments for the draft, trying local file URLs, then
 * encoded image bytes, then a decoded image, then a path given as text. The first source that
 * yields something ends the search, so a copied file that also carries a picture is attached as
 * the file alone. Nothing is written to disk here: image items carry their bytes and the path
 * meant for them.
 */
#include "ui/composer/ComposerAttachmentInput.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QSet>
#include <QUrl>
#include <QUuid>

namespace {

const QStringList& imageTypes()
{
    static const QStringList types = {QStringLiteral("image/png"), QStringLiteral("image/tiff"),
                                      QStringLiteral("image/jpeg"), QStringLiteral("image/webp"),
                                      QStringLiteral("image/heic")};
    return types;
}

void addFile(QList<ComposerAttachmentInput>& items, QSet<QString>& seen, const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return;
    // Links are not resolved, so a file and a symbolic link to it count as two.
    const QString canonical = info.absoluteFilePath();
    if (seen.contains(canonical))
        return;
    seen.insert(canonical);
    items.append({ComposerAttachmentInput::Kind::file, canonical, {}});
}

QString screenshotName(const QString& extension)
{
    return QStringLiteral("截图-") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(6).toUpper() + u'.' +
           extension;
}

}  // namespace

bool ComposerAttachmentInput::acceptedExtension(const QString& suffix)
{
    // Lower case, as the suffix is lowered before the lookup: "PDF" is found as "pdf".
    static const QSet<QString> accepted = {
        "pdf", "doc", "docx", "xls", "xlsx", "csv", "tsv", "ppt", "pptx", "odt", "rtf", "txt", "md", "markdown",
        "json", "xml", "yaml", "yml", "toml", "ini", "log", "html", "htm", "css", "js", "ts", "tsx", "jsx",
        "py", "rb", "go", "rs", "java", "kt", "swift", "c", "h", "cc", "cpp", "hpp", "m", "mm", "cs", "php",
        "sh", "zsh", "sql", "vue", "svelte", "png", "jpg", "jpeg", "gif", "webp", "heic", "tif", "tiff", "bmp"};
    return accepted.contains(suffix.toLower());
}

QList<ComposerAttachmentInput> ComposerAttachmentInput::from(const QMimeData& data)
{
    QList<ComposerAttachmentInput> items;
    QSet<QString> seen;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile())
            addFile(items, seen, url.toLocalFile());
    if (!items.isEmpty())
        return items;

    // The order of imageTypes decides: a picture offered as both PNG and JPEG is attached once, as
    // PNG, with its bytes unchanged.
    for (const QString& type : imageTypes()) {
        if (!data.hasFormat(type))
            continue;
        QString extension = type.section(u'/', 1);
        if (extension == QStringLiteral("jpeg"))
            extension = QStringLiteral("jpg");
        items.append({Kind::pixels, QDir::tempPath() + u'/' + screenshotName(extension), data.data(type)});
        return items;
    }
    // Reached when none of the listed formats is offered; a failed PNG encoding falls through to
    // the text.
    if (data.hasImage()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (qvariant_cast<QImage>(data.imageData()).save(&buffer, "PNG")) {
            items.append({Kind::pixels, QDir::tempPath() + u'/' + screenshotName(QStringLiteral("png")), png});
            return items;
        }
    }

    // Trimming comes first, so a path copied with its line end still counts as one line.
    const QString text = data.text().trimmed();
    if (text.contains(u'\n') || !(text.startsWith(u'/') || text.startsWith(QStringLiteral("file://"))))
        return items;
    const QString path = text.startsWith(QStringLiteral("file://")) ? QUrl(text).toLocalFile() : text;
    // A leading slash may also begin a command, hence the suffix test before the disk is asked.
    if (acceptedExtension(QFileInfo(path).suffix()))
        addFile(items, seen, path);
    return items;
}

bool ComposerAttachmentInput::offers(const QMimeData& data)
{
    if (data.hasUrls() || data.hasImage())
        return true;
    for (const QString& type : imageTypes())
        if (data.hasFormat(type))
            return true;
    return false;
}
