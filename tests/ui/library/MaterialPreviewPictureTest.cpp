/*
 * Writes small and oversized picture files into a temporary folder, opens a MaterialPreview on
 * them and reads the outcome back from the preview's named child widgets. A preview first holds a
 * waiting label and then, once events are pumped, either a scroll area with the picture or a
 * notice. The decode counters in materialpreviewimage run on from one test to the next, so each
 * test reads them before it builds its preview and checks the difference. Files refused by their
 * header must give the notice in the constructor, without a decode.
 */
#include "support/EventPump.h"
#include "ui/library/MaterialPreview.h"
#include "ui/library/MaterialPreviewImage.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage filled(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

QByteArray png(int width, int height)
{
    return encoded(filled(width, height), "PNG");
}

// Gives an empty path when the file can't be opened or is written short, so a caller can assert on
// the path to catch a failed setup. The file is closed on return, before a preview opens the path.
QString write(const QTemporaryDir& folder, const char* name, const QByteArray& bytes)
{
    const QString path = folder.filePath(QString::fromUtf8(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

bool waiting(const MaterialPreview& preview)
{
    return preview.findChild<QLabel*>(QStringLiteral("MaterialPreviewImageWaiting")) != nullptr;
}

// A picture whose header claims width x height pixels, with a few bytes of data.
QByteArray claimedPng(quint32 width, quint32 height)
{
    // The CRC-32 that PNG chunks carry, one bit at a time. 0u - (value & 1u) is all ones when the
    // low bit is set and zero otherwise, so the polynomial is mixed in without a branch.
    const auto crc = [](const QByteArray& bytes) {
        quint32 value = 0xffffffffu;
        for (const char c : bytes) {
            value ^= quint8(c);
            for (int bit = 0; bit < 8; ++bit)
                value = (value >> 1) ^ (0xedb88320u & (0u - (value & 1u)));
        }
        return ~value;
    };
    // PNG stores its integers with the high byte first: 20000 is 0x4E20 and becomes 00 00 4E 20.
    const auto word = [](quint32 value) {
        const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
        return QByteArray(bytes, 4);
    };
    // The length counts the data alone, while the checksum covers the type and the data. With
    // either wrong, a reader could turn the file down for that and not for its size.
    const auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray typed = QByteArray(type) + data;
        return word(quint32(data.size())) + typed + word(crc(typed));
    };
    // The explicit length 5 keeps the zero bytes, at which a plain C string would end.
    const QByteArray header = word(width) + word(height) + QByteArray("\x08\x02\x00\x00\x00", 5);
    // qCompress() puts a four-byte length before the zlib stream; mid(4) drops it, since IDAT
    // holds the bare stream.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", qCompress(QByteArray(64, 0)).mid(4)) +
           chunk("IEND", {});
}

// The notice (its words where a row names them) or the picture's size.
QString shown(const MaterialPreview& preview, bool words)
{
    if (const auto* notice = preview.findChild<QLabel*>(QStringLiteral("MaterialPreviewNotice")))
        return words ? QStringLiteral("notice: ") + notice->text() : QStringLiteral("notice");
    if (const auto* scroll = preview.findChild<QScrollArea*>(QStringLiteral("MaterialPreviewImage"))) {
        const auto* label = qobject_cast<QLabel*>(scroll->widget());
        if (label->pixmap().isNull())
            return QStringLiteral("(no picture)");
        return QStringLiteral("picture %1x%2").arg(label->pixmap().width()).arg(label->pixmap().height());
    }
    return QStringLiteral("(nothing)");
}

struct PictureCase {
    const char* name;
    const char* file;
    // A function, so that a row's picture is encoded when its test runs and not when the rows are
    // listed.
    std::function<QByteArray()> bytes;
    // With "notice: " in front the words are compared too; a bare "notice" accepts any words.
    const char* shows;
};

void PrintTo(const PictureCase& row, std::ostream* out)
{
    *out << row.name;
}

class MaterialPreviewPicture : public ::testing::TestWithParam<PictureCase> {};

// A picture is decoded off the main thread and arrives after the preview is
// shown, no wider than it is shown; one that cannot be shown says so.
TEST_P(MaterialPreviewPicture, ArrivesAfterThePreviewIsShown)
{
    const PictureCase& row = GetParam();
    QTemporaryDir folder;
    const QString path = write(folder, row.file, row.bytes());
    ASSERT_FALSE(path.isEmpty());
    const int decodes = materialpreviewimage::decodes();
    const int onMain = materialpreviewimage::mainThreadDecodes();
    MaterialPreview preview(path);
    preview.resize(900, 700);
    preview.show();
    EXPECT_EQ(preview.kind(), MaterialPreview::Kind::image);
    EXPECT_TRUE(waiting(preview));
    ASSERT_TRUE(pumpUntil([&] { return !waiting(preview); }, 60000));
    EXPECT_EQ(shown(preview, QByteArray(row.shows).startsWith("notice: ")).toStdString(), row.shows);
    // The bare prefix matches both notice forms. The kind was image while the picture was awaited,
    // so a failed decode has to change it.
    EXPECT_EQ(preview.kind(), QByteArray(row.shows).startsWith("notice") ? MaterialPreview::Kind::notice
                                                                 : MaterialPreview::Kind::image);
    // One decode is counted for the rows that end in a notice too, even for the picture refused
    // for its size.
    EXPECT_EQ(materialpreviewimage::decodes(), decodes + 1);
    EXPECT_EQ(materialpreviewimage::mainThreadDecodes(), onMain);
}

// Wider pictures come down to 1600 with their proportions kept: 4000x50 gets the height 50 * 1600
// / 4000 = 20. The truncated row keeps its first 200 bytes, so its header is whole and the failure
// comes with the pixel data.
INSTANTIATE_TEST_SUITE_P(
    Kinds, MaterialPreviewPicture,
    ::testing::Values(PictureCase{"ordinary", "图.png", [] { return png(40, 30); }, "picture 40x30"},
                      PictureCase{"wide", "横幅.png", [] { return png(4000, 50); }, "picture 1600x20"},
                      PictureCase{"ordinary_jpeg", "照片.jpg", [] { return encoded(filled(64, 48), "JPEG"); },
                                  "picture 64x48"},
                      PictureCase{"wide_jpeg", "全景.jpg", [] { return encoded(filled(3200, 240), "JPEG"); },
                                  "picture 1600x120"},
                      PictureCase{"truncated", "断了.png", [] { return png(1200, 900).left(200); }, "notice"},
                      PictureCase{"over_a_hundred_million_pixels", "炸弹.png", [] { return claimedPng(20000, 20000); },
                                  "notice: 无法读取图片尺寸，或图片超过 1 亿像素。"},
                      PictureCase{"vector_of_a_huge_size", "海报.svg",
                                  [] {
                                      // At 60000 x 30000 this is far beyond the pixel limit that
                                      // stops the 20000 x 20000 PNG, yet a vector is still shown,
                                      // at 1600x800.
                                      return QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60000\" "
                                                        "height=\"30000\"><rect width=\"60000\" height=\"30000\"/></svg>");
                                  },
                                  "picture 1600x800"}),
    [](const auto& info) { return std::string(info.param.name); });

// What no reader takes by its header says so at once, with nothing decoded.
TEST(MaterialPreviewPictureHeader, WhatNoReaderTakesSaysSoAtOnce)
{
    struct Row {
        const char* name;
        const char* file;
        QByteArray bytes;
    };
    // The JPEG is valid, but under a .png name it has to end in a notice.
    const Row rows[] = {{"not_a_picture", "坏.png", "not a png"},
                        {"suffix_lies", "其实是.png", encoded(filled(64, 48), "JPEG")},
                        {"empty", "空.gif", QByteArray()}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir folder;
        const QString path = write(folder, row.file, row.bytes);
        ASSERT_FALSE(path.isEmpty());
        const int decodes = materialpreviewimage::decodes();
        const MaterialPreview preview(path);
        // No events are pumped before this, so the constructor itself has to settle on the notice.
        EXPECT_EQ(preview.kind(), MaterialPreview::Kind::notice);
        const auto* notice = preview.findChild<QLabel*>(QStringLiteral("MaterialPreviewNotice"));
        ASSERT_NE(notice, nullptr);
        EXPECT_FALSE(notice->text().isEmpty());
        EXPECT_FALSE(waiting(preview));
        EXPECT_EQ(materialpreviewimage::decodes(), decodes);
    }
}

// A preview closed while its picture is decoded never receives it.
TEST(MaterialPreviewPictureLate, AClosedPreviewDropsItsPicture)
{
    QTemporaryDir folder;
    const QString path = write(folder, "大图.png", png(3000, 2000));
    const int decodes = materialpreviewimage::decodes();
    QPointer<MaterialPreview> preview = new MaterialPreview(path);
    preview->show();
    ASSERT_TRUE(waiting(*preview));
    delete preview.data();
    // Waits until the decode has ended, so that a result sent to the deleted preview would already
    // be queued when the events are pumped.
    QThreadPool::globalInstance()->waitForDone();
    // The condition is never met, so events run for the whole time given.
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(materialpreviewimage::decodes(), decodes + 1);
    EXPECT_TRUE(preview.isNull());
}

}  // namespace
