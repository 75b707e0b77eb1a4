/*
 * Keeps chat images as files in one folder and turns them back into message content for the model.
 * Saving and duplicating write files one at a time and, on a failure, remove those already written
 * before passing the error on. Agent frames are shrunk and encoded as JPEG until they fit, then go
 * through the same save. The object holds only the folder path, so the disk is the sole shared
 * state and each call that touches files checks the folder anew.
 */
#include "attachments/ChatImageStore.h"

#include "attachments/image/FrameDecoder.h"
#include "base/Errors.h"
#include "base/FileError.h"
#include "base/PrivateFolders.h"
#include "skins/MarkedSlot.h"
#include "store/Message.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QSet>
#include <QUuid>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses lstat, so a symbolic link is reported as a link, and the folder and file checks built on
// this refuse one even when its target would pass.
struct stat statOf(const QString& path, bool& ok)
{
    struct stat info {};
    ok = ::lstat(QFile::encodeName(path).constData(), &info) == 0;
    return info;
}

}  // namespace

QString ChatImageStore::path(const ChatImageReference& reference) const
{
    return m_folder + u'/' + reference.fileName();
}

void ChatImageStore::checkFolder() const
{
    bool ok = false;
    const struct stat info = statOf(m_folder, ok);
    if (!ok)
        throw FileError(QStringLiteral("读取"), m_folder, errno);
    if (!S_ISDIR(info.st_mode))
        throw WorkspaceError(QStringLiteral("图片缓存目录无效。"));
}

QByteArray ChatImageStore::readBytes(const QString& file) const
{
    bool ok = false;
    const struct stat info = statOf(file, ok);
    if (!ok)
        throw FileError(QStringLiteral("读取"), file, errno);
    // Exactly 3145728 bytes still pass; one more, an empty file, a link or a folder is refused
    // before anything is opened.
    if (!S_ISREG(info.st_mode) || info.st_size <= 0 || info.st_size > maxStored)
        throw WorkspaceError(QStringLiteral("无效的图片缓存。"));
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw FileError(QStringLiteral("读取"), file, errno);
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int code = errno;
            ::close(fd);
            throw FileError(QStringLiteral("读取"), file, code);
        }
        if (got == 0)
            break;
        bytes.append(buffer, got);
        // The size is checked again while reading, since the file can grow after the check above;
        // at most one buffer beyond the limit is ever held.
        if (bytes.size() > maxStored) {
            ::close(fd);
            throw WorkspaceError(QStringLiteral("图片缓存过大。"));
        }
    }
    ::close(fd);
    return bytes;
}

void ChatImageStore::write(const QString& file, const QByteArray& data) const
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw FileError(QStringLiteral("写入"), file, errno);
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The number is taken before close and unlink, which may change errno; a write of zero
            // bytes sets none, so EIO stands in. The partial file goes too, which lets callers
            // clean up only their finished ones.
            const int code = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(QFile::encodeName(file).constData());
            throw FileError(QStringLiteral("写入"), file, code);
        }
        written += n;
    }
    // fsync and close can report a write error that the writes did not, so the image counts as
    // stored only after both.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int code = errno;
        ::unlink(QFile::encodeName(file).constData());
        throw FileError(QStringLiteral("写入"), file, code);
    }
}

QList<ChatImageReference> ChatImageStore::save(const QList<PreparedChatImage>& images) const
{
    if (images.isEmpty())
        return {};
    privatefolders::make(m_folder);
    checkFolder();
    QList<ChatImageReference> saved;
    for (const PreparedChatImage& image : images) {
        try {
            write(path(image.reference), image.data);
        } catch (...) {
            // Only earlier images are in the list: write() removes its own partial file, and a
            // file that already existed under the failing id must stay.
            remove(saved);
            throw;
        }
        saved.append(image.reference);
    }
    return saved;
}

void ChatImageStore::remove(const QList<ChatImageReference>& references) const
{
    if (references.isEmpty())
        return;
    // save() and duplicate() call this while another error is on its way out, so a folder that
    // fails its check ends the call quietly instead of replacing that error.
    try {
        checkFolder();
    } catch (const std::exception&) {
        return;
    }
    QSet<QString> seen;
    for (const ChatImageReference& reference : references) {
        const QString file = path(reference);
        if (seen.contains(file))
            continue;
        seen.insert(file);
        bool ok = false;
        const struct stat info = statOf(file, ok);
        if (ok && S_ISREG(info.st_mode))
            ::unlink(QFile::encodeName(file).constData());
    }
}

QList<ChatImageReference> ChatImageStore::duplicate(const QList<ChatImageReference>& references) const
{
    checkFolder();
    QList<ChatImageReference> copies;
    for (const ChatImageReference& reference : references) {
        try {
            const QByteArray bytes = readBytes(path(reference));
            ChatImageReference copy = reference;
            // The new id gives the copy its own file name, so removing the original leaves the
            // copy in place.
            copy.id = QUuid::createUuid();
            write(path(copy), bytes);
            copies.append(copy);
        } catch (...) {
            remove(copies);
            throw;
        }
    }
    return copies;
}

std::optional<SkinSlot> ChatImageStore::markedSkinSlot(const ChatImageReference& reference) const
{
    try {
        checkFolder();
        return markedslot::find(readBytes(path(reference)));
    } catch (...) {
        return std::nullopt;
    }
}

QList<ChatImageReference> ChatImageStore::references(const Message& message)
{
    return message.images().value_or(QList<ChatImageReference>{});
}

QJsonValue ChatImageStore::content(const Message& message) const
{
    const QString text = message.requestText().value_or(message.text);
    // Without images the content is a plain string; with them it is an array, the text part first
    // if there is any. A message not from the user sends its text alone, even when it holds
    // images.
    if (!message.fromUser || !message.images() || message.images()->isEmpty())
        return text;
    checkFolder();
    QJsonArray parts;
    if (!text.isEmpty())
        parts.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}});
    for (const ChatImageReference& reference : *message.images()) {
        QByteArray bytes;
        try {
            bytes = readBytes(path(reference));
        } catch (const UserFacingError& error) {
            throw WorkspaceError(QStringLiteral("无法读取已附加的图片「%1」：%2").arg(reference.name, error.message()));
        } catch (const FileError& error) {
            throw WorkspaceError(QStringLiteral("无法读取已附加的图片「%1」：%2").arg(reference.name, error.reason()));
        }
        const QString media = reference.format == ChatImageReference::Format::png ? QStringLiteral("image/png")
                                                                                   : QStringLiteral("image/jpeg");
        parts.append(QJsonObject{
            {QStringLiteral("type"), QStringLiteral("image_url")},
            {QStringLiteral("image_url"),
             QJsonObject{{QStringLiteral("url"),
                          QStringLiteral("data:") + media + QStringLiteral(";base64,") + QString::fromLatin1(bytes.toBase64())}}}});
    }
    return parts;
}

std::optional<ChatImageReference> ChatImageStore::saveVisualDataURL(const QString& text) const
{
    if (text.toUtf8().size() > 33554432)
        return std::nullopt;
    const std::optional<QImage> image = framedecoder::fromDataURL(text, 1280);
    if (!image)
        return std::nullopt;
    return saveVisualFrame(*image);
}

std::optional<ChatImageReference> ChatImageStore::saveVisualFrame(const QImage& image) const
{
    if (image.isNull())
        return std::nullopt;
    // Each round shrinks the original again, not the last result, until the JPEG fits maxFrame;
    // after 720 there is no frame. A 2560×1440 image is tried at 1280×720, 960×540 and 720×405.
    for (const int side : {1280, 960, 720}) {
        // The cap at 1.0 keeps small images from being enlarged. A 4000×2 image scales by 0.32 to
        // a height of 0.64, which the minimum of 1 below keeps from becoming zero.
        const double scale = std::min(double(side) / std::max(image.width(), image.height()), 1.0);
        const int w = std::max(1, int(image.width() * scale));
        const int h = std::max(1, int(image.height() * scale));
        QImage frame(w, h, QImage::Format_RGBX8888);
        if (frame.isNull())
            return std::nullopt;
        frame.fill(Qt::white);
        {
            QPainter painter(&frame);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRect(0, 0, w, h), image);
        }
        if (isNearlySolid(frame))
            return std::nullopt;
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(78);
        if (!writer.write(frame))
            return std::nullopt;
        if (jpeg.size() <= maxFrame) {
            PreparedChatImage prepared;
            prepared.thumbnail = frame;
            prepared.reference.id = QUuid::createUuid();
            prepared.reference.name = QStringLiteral("操作画面.jpg");
            prepared.reference.format = ChatImageReference::Format::jpg;
            prepared.data = jpeg;
            try {
                return save({prepared}).first();
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

// Compares a grid of at most 24×16 samples with one pixel near the top left corner, and stops as
// soon as enough of them differ.
bool ChatImageStore::isNearlySolid(const QImage& source)
{
    const QImage context = source.format() == QImage::Format_RGBX8888 ? source : source.convertToFormat(QImage::Format_RGBX8888);
    if (context.isNull())
        return false;
    const int width = context.width();
    const int height = context.height();
    // Up to two pixels at each edge are left out, fewer in a tiny image so that one remains. A
    // width of 1280 gives inset 2, span 1275 and samples from x = 2 to x = 1277.
    const int insetX = std::min((width - 1) / 2, 2);
    const int insetY = std::min((height - 1) / 2, 2);
    const int spanX = width - 2 * insetX - 1;
    const int spanY = height - 2 * insetY - 1;
    const int columns = std::min(spanX + 1, 24);
    const int rows = std::min(spanY + 1, 16);
    if (rows <= 0)
        return true;
    const uchar* reference = context.constScanLine(insetY) + 4 * insetX;
    int differing = 0;
    for (int i = 0; i < rows; ++i) {
        const int y = insetY + (i * spanY) / std::max(rows - 1, 1);
        for (int j = 0; j < columns; ++j) {
            const int x = insetX + (j * spanX) / std::max(columns - 1, 1);
            const uchar* pixel = context.constScanLine(y) + 4 * x;
            bool matches = true;
            for (int c = 0; c < 3; ++c)
                matches = matches && std::abs(int(pixel[c]) - int(reference[c])) <= 6;
            // Solid ends at 1.5 percent: of 384 samples, five may differ (5000 is below 5760) and
            // the sixth (6000) ends the loop. With 66 samples or fewer a single one is enough.
            if (!matches && ++differing * 1000 >= columns * rows * 15)
                return false;
        }
    }
    return true;
}
