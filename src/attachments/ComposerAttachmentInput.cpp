/*
 * Turns pasted or dropped data into attachment inputs. from() takes the listed files first, then
 * one picture, then text that is the path of an existing file, and stops at the first of these
 * that yields something. Every file goes through regularFile(), so links are resolved and folders
 * dropped before an input exists. refusal() walks the same list to explain files that gave none,
 * and read() later hands each input to the attachment reader.
 */
#include "attachments/ComposerAttachmentInput.h"

#include "attachments/ChatAttachmentReader.h"
#include "base/Text.h"
#include "base/TextControls.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QSet>
#include <QUuid>

#include <cerrno>
#include <sys/stat.h>

namespace {

struct ImageType {
    const char* mime;
    const char* extension;
};

// The order is the preference: from() takes the first type that has bytes, so data offering both
// PNG and JPEG gives the PNG.
constexpr ImageType imageTypes[] = {{"image/png", "png"},
                                    {"image/tiff", "tiff"},
                                    {"image/jpeg", "jpeg"},
                                    {"image/webp", "webp"},
                                    {"image/heic", "heic"}};

const QString gnomeFiles = QStringLiteral("x-special/gnome-copied-files");

// Limits only paths arriving as plain text; listed files are taken with any extension. Entries are
// lower case, so the caller must lower its suffix first.
const QSet<QString>& pathExtensions()
{
    static const QSet<QString> extensions = [] {
        QSet<QString> set;
        for (const QString& word :
             QStringLiteral("pdf docx doc rtf odt xlsx pptx csv tsv txt md json yaml yml xml html htm css js ts tsx jsx "
                            "py swift cs go rs java c cpp h sh sql log png jpg jpeg webp tiff tif heic gif")
                 .split(u' '))
            set.insert(word);
        return set;
    }();
    return extensions;
}

QString screenshotName(const char* extension)
{
    return QStringLiteral("截图-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(6) + u'.' +
           QLatin1String(extension);
}

// The URLs the data lists, a file manager's copied files included.
QList<QUrl> listedUrls(const QMimeData& data)
{
    // One file may be listed in both forms, so the callers drop repeats.
    QList<QUrl> candidates = data.urls();
    if (data.hasFormat(gnomeFiles)) {
        // "copy" or "cut", then one URL a line.
        const QStringList lines = QString::fromUtf8(data.data(gnomeFiles)).split(u'\n', Qt::SkipEmptyParts);
        for (qsizetype i = 1; i < lines.size(); ++i)
            candidates.append(QUrl(lines.at(i).trimmed()));
    }
    return candidates;
}

}  // namespace

// Plain text is not among these, so offers() is false for data holding only text, though from()
// may still find a path in it.
const QStringList& ComposerAttachmentInput::dropTypes()
{
    static const QStringList types = [] {
        QStringList list{QStringLiteral("text/uri-list"), gnomeFiles};
        for (const ImageType& type : imageTypes)
            list.append(QLatin1String(type.mime));
        return list;
    }();
    return types;
}

bool ComposerAttachmentInput::offers(const QMimeData& data)
{
    for (const QString& type : dropTypes())
        if (data.hasFormat(type))
            return true;
    return false;
}

std::optional<QUrl> ComposerAttachmentInput::regularFile(const QUrl& url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    if (!url.host().isEmpty() && url.host().compare(u"localhost", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // A "localhost" host names this machine; toLocalFile() would read it as a
    // network share ("//localhost/…"), so the path alone is the file.
    const QString path = url.host().isEmpty() ? url.toLocalFile() : url.path();
    const QFileInfo info(path);
    if (info.isFile() && !info.isSymLink())
        return url.host().isEmpty() ? url : QUrl::fromLocalFile(path);
    // A link is followed to its final target, so the input names the real file. The result is
    // empty when nothing exists there, and a folder fails the second check.
    const QString resolved = info.canonicalFilePath();
    if (resolved.isEmpty() || !QFileInfo(resolved).isFile())
        return std::nullopt;
    return QUrl::fromLocalFile(resolved);
}

std::optional<QUrl> ComposerAttachmentInput::filePath(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.contains(u'\n') || trimmed.contains(u'\r') || trimmed.contains(QChar(0x2028)) ||
        trimmed.contains(QChar(0x2029)))
        return std::nullopt;
    QUrl url;
    if (trimmed.startsWith(u'/'))
        url = QUrl::fromLocalFile(trimmed);
    else if (trimmed.startsWith(QStringLiteral("file://")))
        url = QUrl(trimmed, QUrl::StrictMode);
    else
        return std::nullopt;
    // /tmp/Report.PDF passes as pdf, while /etc/hosts has no extension and is turned down.
    if (!url.isValid() || !pathExtensions().contains(QFileInfo(url.path()).suffix().toLower()))
        return std::nullopt;
    return regularFile(url);
}

// Names at most ten files, and only for two causes: a path too long, or something neither file nor
// folder. Folders, missing files and other stat errors give no line, so an empty result does not
// mean that everything was accepted.
QString ComposerAttachmentInput::refusal(const QMimeData& data)
{
    QStringList lines;
    QSet<QString> seen;
    for (const QUrl& candidate : listedUrls(data)) {
        if (!candidate.isLocalFile() || regularFile(candidate))
            continue;
        const QString path = candidate.host().isEmpty() ? candidate.toLocalFile() : candidate.path();
        if (seen.contains(path) || lines.size() >= 10)
            continue;
        seen.insert(path);
        const QByteArray native = QFile::encodeName(path);
        // Cut by graphemes, so a combined character is not split; 60 stay whole and 61 become 60
        // plus an ellipsis.
        QString name = text::graphemePrefix(QFileInfo(path).fileName(), 60);
        if (text::graphemeCount(QFileInfo(path).fileName()) > 60)
            name += QStringLiteral("…");
        name = QStringLiteral("「") + text::escapedLayoutControls(name) + QStringLiteral("」");
        struct stat info {};
        if (::stat(native.constData(), &info) != 0) {
            if (errno == ENAMETOOLONG)
                lines.append(name + QStringLiteral("的路径过长，无法添加为附件。"));
            continue;
        }
        if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
            lines.append(name + QStringLiteral("不是普通文件（如管道或设备），无法添加为附件。"));
    }
    return lines.join(u'\n');
}

QList<ComposerAttachmentInput> ComposerAttachmentInput::from(const QMimeData& data)
{
    const QList<QUrl> candidates = listedUrls(data);
    QList<ComposerAttachmentInput> inputs;
    QSet<QUrl> seen;
    for (const QUrl& candidate : candidates) {
        // Repeats are judged after links are resolved: a link and its target, listed by its real
        // path, give one input.
        const std::optional<QUrl> file = regularFile(candidate);
        if (file && !seen.contains(*file)) {
            seen.insert(*file);
            inputs.append(ComposerAttachmentInput::file(*file));
        }
    }
    if (!inputs.isEmpty())
        return inputs;
    // The desktop's clipboard holds one item: one picture a paste.
    for (const ImageType& type : imageTypes) {
        const QByteArray bytes = data.data(QLatin1String(type.mime));
        if (bytes.isEmpty())
            continue;
        // The address only gives the picture a name; no file is written here, and read() uses the
        // bytes.
        inputs.append({Kind::pixels, QUrl::fromLocalFile(QDir::tempPath() + u'/' + screenshotName(type.extension)), bytes});
        return inputs;
    }
    if (data.hasText()) {
        if (const std::optional<QUrl> file = filePath(data.text()))
            inputs.append(ComposerAttachmentInput::file(*file));
    }
    return inputs;
}

Attachment ComposerAttachmentInput::read() const
{
    if (kind == Kind::pixels)
        return chatattachmentreader::screenshot(data, url);
    return chatattachmentreader::read(url);
}
