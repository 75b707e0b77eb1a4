/*
 * Turns a file or pasted image bytes into one attachment, or throws. A file is loaded once within
 * maxFile, and those same bytes are offered to the document reader, then to image detection, then
 * to the UTF-8 check, so the first that accepts them decides the payload. Pasted bytes skip the
 * document and text steps and must be a recognised image.
 */
#include "attachments/ChatAttachmentReader.h"

#include "attachments/image/ImageNormalizer.h"
#include "base/Errors.h"
#include "base/FileError.h"
#include "base/OwnFile.h"
#include "platform/ByteCountText.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace chatattachmentreader {

Attachment read(const QUrl& url, const chatdocument::Recognizer& recognize, const CancellationToken& cancel)
{
    const QString path = url.toLocalFile();
    // Opened once, without waiting; what was opened is judged and read within the bound.
    const ownfile::Read file = ownfile::read(path, maxFile);
    switch (file.outcome) {
    case ownfile::Read::Outcome::missing: throw FileError(QStringLiteral("读取"), path, ENOENT);
    // An outcome without an error number is reported as EIO, so the error never carries 0.
    case ownfile::Read::Outcome::failed: throw FileError(QStringLiteral("读取"), path, file.error ? file.error : EIO);
    case ownfile::Read::Outcome::notRegular:
    case ownfile::Read::Outcome::tooLarge: throw WorkspaceError(QStringLiteral("请选择不超过 32 MB 的文件。"));
    case ownfile::Read::Outcome::loaded: break;
    }
    const QByteArray& bytes = file.bytes;
    const QFileInfo info(path);

    Attachment attachment;
    attachment.url = url;
    if (std::optional<chatdocument::Text> document = chatdocument::read(bytes, info.fileName(), recognize, cancel)) {
        attachment.payload = document->text;
        attachment.summary = document->summary;
        return attachment;
    }
    if (const std::optional<QString> kind = imagenormalizer::kind(bytes)) {
        attachment.payload = imagenormalizer::normalize(bytes, *kind, info.fileName());
        return attachment;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Oversized or NUL-holding bytes are never decoded. Building the QString here is what runs the
    // decoder, so hasError() below means something only after this line; being stateless, it also
    // counts a character cut off at the end as an error.
    const QString text = bytes.size() <= maxPlainText && !bytes.contains('\0') ? QString(decoder(bytes)) : QString();
    if (bytes.size() > maxPlainText || bytes.contains('\0') || decoder.hasError())
        throw WorkspaceError(QStringLiteral("无法读取该文档。纯文本和代码文件须为 1 MB 以内的 UTF-8 文本。"));
    attachment.payload = chatdocument::capped(text, std::nullopt);
    attachment.summary = bytecounttext::file(bytes.size());
    return attachment;
}

Attachment screenshot(const QByteArray& data, const QUrl& name)
{
    // Too many bytes and an unknown image format get the same message.
    const QString refusal = QStringLiteral("无法读取剪贴板中的图片，或截图超过 64 MB。");
    if (data.size() > maxPasted)
        throw WorkspaceError(refusal);
    const std::optional<QString> kind = imagenormalizer::kind(data);
    if (!kind)
        throw WorkspaceError(refusal);
    Attachment attachment;
    attachment.url = name;
    attachment.payload = imagenormalizer::normalize(data, *kind, name.fileName());
    return attachment;
}

}  // namespace chatattachmentreader
