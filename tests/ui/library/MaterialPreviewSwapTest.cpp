#include "support/EventPump.h"
#include "support/SwappedPath.h"
#include "ui/library/MaterialPreview.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Kind = testsupport::SwappedPath::Kind;

struct SwapCase {
    const char* name;
    const char* file;
    Kind kind;
};

void PrintTo(const SwapCase& row, std::ostream* out)
{
    *out << row.name;
}

QByteArray png()
{
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// What the preview shows, once its picture is decoded: the notice's words,
// the text, or the picture's size.
QString shown(const MaterialPreview& preview)
{
    pumpUntil([&] { return !preview.findChild<QLabel*>(QStringLiteral("MaterialPreviewImageWaiting")); }, 20000);
    if (const auto* notice = preview.findChild<QLabel*>(QStringLiteral("MaterialPreviewNotice")))
        return QStringLiteral("notice: ") + notice->text();
    if (const auto* text = preview.findChild<QPlainTextEdit*>(QStringLiteral("MaterialPreviewText")))
        return text->toPlainText();
    if (const auto* scroll = preview.findChild<QScrollArea*>(QStringLiteral("MaterialPreviewImage"))) {
        const QPixmap picture = qobject_cast<QLabel*>(scroll->widget())->pixmap();
        return QStringLiteral("picture %1x%2").arg(picture.width()).arg(picture.height());
    }
    return QStringLiteral("(nothing)");
}

class MaterialPreviewSwappedAfterItsCheck : public ::testing::TestWithParam<SwapCase> {};

// A file swapped for something else while its preview opens: the preview shows
// the file, else the notice; it never waits on a pipe, shows a device's
// zeros, or reads a folder.
TEST_P(MaterialPreviewSwappedAfterItsCheck, ShowsTheFileOrTheNotice)
{
    const SwapCase& row = GetParam();
    const bool picture = QByteArray(row.file).endsWith(".png");
    QTemporaryDir folder;
    const QString path = folder.filePath(QString::fromUtf8(row.file));
    testsupport::SwappedPath swapped(path, picture ? png() : QByteArray("待办事项"), row.kind);
    ASSERT_TRUE(swapped.made);
    const QString expected = picture ? QStringLiteral("picture 6x4") : QStringLiteral("待办事项");
    const QString notice = QStringLiteral("notice: 文件已移到别处或被删除。");
    int files = 0;
    int notices = 0;
    // Until both were met: on a loaded machine the swaps may pause for a while.
    for (int i = 0; (i < 600 || files == 0 || notices == 0) && i < 40 * 600 && !testing::Test::HasFailure(); ++i) {
        const MaterialPreview preview(path);
        const QString seen = shown(preview);
        if (seen == expected)
            ++files;
        else if (seen == notice)
            ++notices;
        else
            ADD_FAILURE() << "preview " << i << " showed " << seen.left(80).toStdString() << " (" << seen.size()
                          << " characters)";
    }
    swapped.stop();
    EXPECT_GT(files, 0);
    EXPECT_GT(notices, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MaterialPreviewSwappedAfterItsCheck,
                         ::testing::Values(SwapCase{"text_and_a_pipe", "清单.txt", Kind::pipe},
                                           SwapCase{"text_and_a_zero_device_link", "清单.txt", Kind::zeroLink},
                                           SwapCase{"text_and_a_folder", "清单.txt", Kind::folder},
                                           SwapCase{"picture_and_a_pipe", "图.png", Kind::pipe},
                                           SwapCase{"picture_and_a_zero_device_link", "图.png", Kind::zeroLink}),
                         [](const auto& info) { return std::string(info.param.name); });

struct HugeCase {
    const char* name;
    const char* file;
    QByteArray head;
    // What the preview shows, the office view's text once read.
    QString says;
};

void PrintTo(const HugeCase& row, std::ostream* out)
{
    *out << row.name;
}

class MaterialPreviewOfAHugeSparseFile : public ::testing::TestWithParam<HugeCase> {};

// A 10 GB sparse file is not read for a preview: a PDF (which poppler would
// scan for half a minute a gigabyte on the main thread) or an office document
// is refused.
TEST_P(MaterialPreviewOfAHugeSparseFile, IsNotReadWhole)
{
    const HugeCase& row = GetParam();
    QTemporaryDir folder;
    const QByteArray path = QFile::encodeName(folder.filePath(QString::fromUtf8(row.file)));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, row.head.constData(), size_t(row.head.size())), row.head.size());
    ASSERT_EQ(::ftruncate(fd, 10LL * 1024 * 1024 * 1024), 0);
    ::close(fd);
    const MaterialPreview preview(QFile::decodeName(path));
    if (const auto* office = preview.findChild<QPlainTextEdit*>(QStringLiteral("MaterialPreviewOffice"))) {
        ASSERT_TRUE(pumpUntil([&] { return office->placeholderText() != QStringLiteral("正在读取…"); }, 20000));
        EXPECT_EQ(office->placeholderText().toStdString(), row.says.toStdString());
        return;
    }
    EXPECT_EQ(shown(preview).toStdString(), row.says.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MaterialPreviewOfAHugeSparseFile,
    ::testing::Values(HugeCase{"pdf", "扫描件.pdf", "%PDF-1.7\n", QStringLiteral("notice: 文件太大，无法在此预览。请用系统应用打开。")},
                      HugeCase{"office", "报表.docx", "PK\x03\x04", QStringLiteral("文件太大，无法在此预览。请用系统应用打开。")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
