#include "DocumentFixtures.h"

#include "attachments/ChatAttachmentReader.h"
#include "attachments/VisionRequestError.h"
#include "attachments/image/ImageNormalizer.h"
#include "attachments/ComposerAttachmentInput.h"
#include "base/Errors.h"
#include "support/SwappedPath.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString plainRefusal = QStringLiteral("无法读取该文档。纯文本和代码文件须为 1 MB 以内的 UTF-8 文本。");
const QString pasteRefusal = QStringLiteral("无法读取剪贴板中的图片，或截图超过 64 MB。");
const QString pixelRefusal = QStringLiteral("无法读取图片尺寸，或图片超过 1 亿像素。");

class AttachmentFiles : public ::testing::Test {
protected:
    QTemporaryDir folder;

    QUrl file(const QString& name, const QByteArray& bytes)
    {
        QFile out(folder.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return QUrl::fromLocalFile(out.fileName());
    }

    QString failure(const QUrl& url)
    {
        try {
            chatattachmentreader::read(url);
        } catch (const UserFacingError& error) {
            return error.message();
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return QStringLiteral("(read)");
    }
};

QImage decoded(const QByteArray& bytes)
{
    QImage image;
    image.loadFromData(bytes);
    return image;
}

QImage photo(int width, int height)
{
    // Noise-like content so that JPEG sizes are realistic.
    QImage image(width, height, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            line[x] = qRgb((x * 255) / width, (y * 255) / height, int(seed >> 24));
        }
    }
    return image;
}

TEST_F(AttachmentFiles, ChoosesTextImageOrPlainTextByContent)
{
    const Attachment text = chatattachmentreader::read(file(QStringLiteral("fake.png"), "just text"));
    ASSERT_TRUE(text.text());
    EXPECT_EQ(*text.text(), QStringLiteral("just text"));
    EXPECT_EQ(text.summary, QStringLiteral("9 字节"));

    QImage small(300, 200, QImage::Format_RGB32);
    small.fill(Qt::blue);
    const Attachment image = chatattachmentreader::read(file(QStringLiteral("picture.txt"), fixtures::encode(small, "png")));
    ASSERT_TRUE(image.image());
    EXPECT_EQ(image.image()->reference.name, QStringLiteral("picture.txt"));
    EXPECT_EQ(image.image()->reference.format, ChatImageReference::Format::png);
    EXPECT_EQ(decoded(image.image()->data).size(), QSize(300, 200));
    EXPECT_FALSE(image.summary);

    EXPECT_EQ(failure(file(QStringLiteral("a.bmp"), fixtures::encode(small, "bmp"))), plainRefusal);
}

TEST_F(AttachmentFiles, EnforcesTheSizeLimits)
{
    EXPECT_EQ(failure(file(QStringLiteral("max.txt"), QByteArray(chatattachmentreader::maxPlainText, 'a'))), QStringLiteral("(read)"));
    EXPECT_EQ(failure(file(QStringLiteral("over.txt"), QByteArray(chatattachmentreader::maxPlainText + 1, 'a'))), plainRefusal);
    EXPECT_EQ(failure(file(QStringLiteral("utf16.txt"), QByteArray("h\0i\0", 4))), plainRefusal);
    EXPECT_EQ(failure(file(QStringLiteral("latin1.txt"), "caf\xe9")), plainRefusal);
    EXPECT_EQ(failure(file(QStringLiteral("empty.txt"), QByteArray())), QStringLiteral("(read)")) << "zero is a size";
    EXPECT_EQ(failure(QUrl::fromLocalFile(folder.path())), QStringLiteral("请选择不超过 32 MB 的文件。"));
    EXPECT_EQ(failure(file(QStringLiteral("exact.bin"), QByteArray(chatattachmentreader::maxFile, 'a'))), plainRefusal);
    EXPECT_EQ(failure(file(QStringLiteral("big.bin"), QByteArray(chatattachmentreader::maxFile + 1, 'a'))),
              QStringLiteral("请选择不超过 32 MB 的文件。"));
    EXPECT_NE(failure(QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing.txt")))), QStringLiteral("(read)"));
}

TEST_F(AttachmentFiles, AnEmptyFileIsAnEmptyTextAttachment)
{
    const QUrl url = file(QStringLiteral("空.txt"), QByteArray());
    const Attachment empty = chatattachmentreader::read(url);
    EXPECT_EQ(empty.url, url);
    ASSERT_TRUE(empty.text());
    EXPECT_EQ(*empty.text(), QString());
    EXPECT_EQ(empty.summary, QStringLiteral("0 字节"));
}

TEST_F(AttachmentFiles, ReadsADocumentAttachment)
{
    const Attachment pdf = chatattachmentreader::read(file(QStringLiteral("r.pdf"), fixtures::textPdf({QStringLiteral("a page of text here")})));
    ASSERT_TRUE(pdf.text());
    EXPECT_EQ(*pdf.text(), QStringLiteral("[第 1/1 页]\na page of text here"));
    EXPECT_EQ(pdf.summary, QStringLiteral("PDF · 1 页"));
}

TEST(ImageNormalizer, ChecksThePixelCountBeforeDecoding)
{
    // One-bit PNGs keep the fixtures small.
    QImage exact(10000, 10000, QImage::Format_Mono);
    exact.fill(1);
    const PreparedChatImage prepared = imagenormalizer::normalize(fixtures::encode(exact, "png"), QStringLiteral("png"), QStringLiteral("a.png"));
    EXPECT_EQ(decoded(prepared.data).size(), QSize(2048, 2048));
    EXPECT_LE(std::max(prepared.thumbnail.width(), prepared.thumbnail.height()), 320);

    QImage over(10001, 10000, QImage::Format_Mono);
    over.fill(1);
    try {
        imagenormalizer::normalize(fixtures::encode(over, "png"), QStringLiteral("png"), QStringLiteral("b.png"));
        FAIL() << "an image over 100 million pixels was accepted";
    } catch (const WorkspaceError& error) {
        EXPECT_EQ(error.message(), pixelRefusal);
    }
}

TEST(ImageNormalizer, DownscalesPhotosToJpegAndKeepsAlphaAsPng)
{
    const Attachment pasted = chatattachmentreader::screenshot(fixtures::encode(photo(4032, 3024), "jpeg", 90),
                                                               QUrl(QStringLiteral("file:///粘贴的图片.jpg")));
    ASSERT_TRUE(pasted.image());
    const PreparedChatImage& jpeg = *pasted.image();
    EXPECT_EQ(jpeg.reference.format, ChatImageReference::Format::jpg);
    EXPECT_EQ(jpeg.reference.name, QStringLiteral("粘贴的图片.jpg"));
    const QSize size = decoded(jpeg.data).size();
    EXPECT_TRUE(size == QSize(2048, 1536) || size == QSize(1440, 1080) || size == QSize(1024, 768) || size == QSize(768, 576))
        << size.width() << "x" << size.height();
    EXPECT_LE(jpeg.data.size(), imagenormalizer::maxEncoded);

    QImage alpha(64, 48, QImage::Format_ARGB32);
    alpha.fill(qRgba(255, 0, 0, 128));
    for (const auto& [bytes, kind] : {std::pair{fixtures::encode(alpha, "png"), "png"}, std::pair{fixtures::encode(alpha, "webp"), "webp"}}) {
        if (bytes.isEmpty())
            continue;  // no writer for the format
        const PreparedChatImage prepared = imagenormalizer::normalize(bytes, QString::fromLatin1(kind), QStringLiteral("x"));
        EXPECT_EQ(prepared.reference.format, ChatImageReference::Format::png) << kind;
        EXPECT_TRUE(decoded(prepared.data).hasAlphaChannel()) << kind;
    }
    QImage opaque(64, 48, QImage::Format_RGB32);
    opaque.fill(Qt::green);
    const QByteArray tiff = fixtures::encode(opaque, "tiff");
    if (!tiff.isEmpty()) {
        ASSERT_EQ(imagenormalizer::kind(tiff), QStringLiteral("tiff"));
        EXPECT_EQ(imagenormalizer::normalize(tiff, QStringLiteral("tiff"), QStringLiteral("t")).reference.format,
                  ChatImageReference::Format::png);
    }
    EXPECT_EQ(imagenormalizer::normalize(fixtures::encode(opaque, "png"), QStringLiteral("png"), QStringLiteral("p")).reference.format,
              ChatImageReference::Format::png);
}

TEST(ImageNormalizer, StoresRotatedPhotosUpright)
{
    const auto rotated = fixtures::convert(fixtures::encode(photo(400, 200), "jpeg", 90), QStringLiteral("in.jpg"),
                                           QStringLiteral("in.jpg"), QStringLiteral("exiftool"),
                                           {QStringLiteral("-overwrite_original"), QStringLiteral("-Orientation=6"),
                                            QStringLiteral("-n"), QStringLiteral("{in}")});
    if (!rotated)
        GTEST_SKIP() << "exiftool is not installed";
    const PreparedChatImage prepared = imagenormalizer::normalize(*rotated, QStringLiteral("jpeg"), QStringLiteral("r.jpg"));
    EXPECT_EQ(decoded(prepared.data).size(), QSize(200, 400));
}

TEST(ImageNormalizer, ReadsHeicPhotos)
{
    const auto heic = fixtures::convert(fixtures::encode(photo(640, 480), "png"), QStringLiteral("in.png"),
                                        QStringLiteral("out.heic"), QStringLiteral("heif-enc"),
                                        {QStringLiteral("-q"), QStringLiteral("60"), QStringLiteral("-o"), QStringLiteral("{out}"),
                                         QStringLiteral("{in}")});
    if (!heic)
        GTEST_SKIP() << "heif-enc (libheif-examples) is not installed";
    ASSERT_EQ(imagenormalizer::kind(*heic), QStringLiteral("heic"));
    const Attachment attachment = chatattachmentreader::screenshot(*heic, QUrl(QStringLiteral("file:///IMG_1.HEIC")));
    ASSERT_TRUE(attachment.image());
    EXPECT_EQ(attachment.image()->reference.format, ChatImageReference::Format::jpg);
    EXPECT_EQ(attachment.image()->reference.name, QStringLiteral("IMG_1.HEIC"));
    EXPECT_EQ(decoded(attachment.image()->data).size(), QSize(640, 480));
}

TEST(ChatAttachmentReader, RefusesPastesThatAreNoImage)
{
    for (const QByteArray& bytes : {QByteArray(), QByteArray("text"), QByteArray(chatattachmentreader::maxPasted + 1, '\x89')}) {
        try {
            chatattachmentreader::screenshot(bytes, QUrl(QStringLiteral("file:///a.png")));
            FAIL() << "accepted " << bytes.size() << " bytes";
        } catch (const WorkspaceError& error) {
            EXPECT_EQ(error.message(), pasteRefusal);
        }
    }
}

struct VisionCase {
    const char* label;
    int status;
    QByteArray body;
    bool refusal;
};

void PrintTo(const VisionCase& row, std::ostream* out)
{
    *out << row.label;
}

class VisionRefusal : public ::testing::TestWithParam<VisionCase> {};

TEST_P(VisionRefusal, RecognisesRefusedImageInput)
{
    const std::optional<QString> message = visionrequesterror::rejection(GetParam().body, GetParam().status);
    EXPECT_EQ(message.has_value(), GetParam().refusal);
    if (message)
        EXPECT_EQ(*message, QStringLiteral("当前模型或接口不接受图片输入。请切换支持视觉的模型；如果只问图中的文字，也可以在新对话里重新粘贴图片，选择「仅发送图中文字」。"));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, VisionRefusal,
    ::testing::Values(VisionCase{"capitals_400", 400, "{\"error\":\"IMAGE INPUT IS NOT SUPPORTED\"}", true},
                      VisionCase{"same_body_500", 500, "{\"error\":\"IMAGE INPUT IS NOT SUPPORTED\"}", false},
                      VisionCase{"parameter_without_image_words", 400, "unsupported parameter: temperature", false},
                      VisionCase{"text_only_model_415", 415, "This model is text-only; vision disabled", true},
                      VisionCase{"chinese_422", 422, "该模型不支持图片输入", true},
                      VisionCase{"apostrophe", 400, "model doesn't support multimodal content", true},
                      VisionCase{"image_word_alone", 400, "image too large", false},
                      VisionCase{"invalid_utf8", 400, "image not supported \xff", false},
                      VisionCase{"cut_inside_a_character", 400, QByteArray("image not supported ") + QByteArray(16363, 'a') + "\xe5\x9b\xbe", false},
                      VisionCase{"words_past_the_first_16384_bytes", 400, QByteArray(16384, 'a') + "image not supported", false}),
    [](const auto& info) { return std::string(info.param.label); });

struct SwapCase {
    const char* name;
    testsupport::SwappedPath::Kind kind;
};

void PrintTo(const SwapCase& row, std::ostream* out)
{
    *out << row.name;
}

class AttachmentSwappedAfterItsCheck : public ::testing::TestWithParam<SwapCase> {};

// A dropped or chosen file whose name is swapped for something else while it
// is read: what is read is the file itself, else the refusal; never an empty
// read of a pipe, zeros of a device, a 10 GB sparse file or a folder.
TEST_P(AttachmentSwappedAfterItsCheck, IsReadAsTheFileOrRefused)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("笔记.txt"));
    testsupport::SwappedPath swapped(path, "会议记录", GetParam().kind);
    ASSERT_TRUE(swapped.made);
    const ComposerAttachmentInput input = ComposerAttachmentInput::file(QUrl::fromLocalFile(path));
    int read = 0;
    int refused = 0;
    // Until both were met: on a loaded machine the swaps may pause for a while.
    for (int i = 0; (i < 1500 || read == 0 || refused == 0) && i < 40 * 1500 && !testing::Test::HasFailure(); ++i) {
        try {
            const Attachment attachment = input.read();
            ASSERT_TRUE(attachment.text()) << "read " << i;
            EXPECT_EQ(attachment.text()->toStdString(), "会议记录") << "read " << i;
            ++read;
        } catch (const UserFacingError& error) {
            EXPECT_EQ(error.message().toStdString(), "请选择不超过 32 MB 的文件。") << "read " << i;
            ++refused;
        } catch (const std::exception& error) {
            ADD_FAILURE() << "read " << i << ": " << error.what();
        }
    }
    swapped.stop();
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, AttachmentSwappedAfterItsCheck,
                         ::testing::Values(SwapCase{"pipe", testsupport::SwappedPath::Kind::pipe},
                                           SwapCase{"zero_device_link", testsupport::SwappedPath::Kind::zeroLink},
                                           SwapCase{"sparse_10_gb", testsupport::SwappedPath::Kind::sparse},
                                           SwapCase{"folder", testsupport::SwappedPath::Kind::folder}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
