#include "ui/kit/IconDrawing.h"
#include "ui/kit/Icons.h"
#include "ui/kit/StartIcons.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An icon drawn straight into a pixmap on this thread, as the window's icons always were.
QImage drawnOnTheSpot(const QString& name, int size, const QColor& colour, qreal ratio)
{
    QFile file(icons::drawingPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QSvgRenderer renderer(file.readAll());
    QPixmap image(QSize(size, size) * ratio);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(0, 0, size, size), colour);
    }
    return image.toImage();
}

// Every bundled icon at a first frame's sizes and ratios, drawn ahead on the
// pool, tinted as the window asks: the same pixels as drawn on the spot.
TEST(StartIcons, IconsDrawnAheadOnThePoolAreThePixelsDrawnOnTheSpot)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(icons::exists(QStringLiteral("plus")));
    const QStringList names = QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*.svg")}, QDir::Files);
    ASSERT_GT(names.size(), 100);
    const struct {
        int size;
        qreal ratio;
    } shapes[] = {{9, 1.0}, {14, 1.0}, {14, 2.0}, {13, 1.5}};
    QStringList keys;
    for (const QString& file : names)
        for (const auto& shape : shapes)
            keys.append(icons::drawingKey(QFileInfo(file).completeBaseName(), shape.size, shape.ratio, false));
    ASSERT_LE(keys.size(), 1024);
    const QString list = folder.filePath(QStringLiteral("start-icons"));
    // The list holds a first frame's few dozen; the rows go through it in slices.
    const QColor colour(0x33, 0x66, 0x99, 0xC0);
    for (qsizetype first = 0; first < keys.size(); first += 128) {
        const QStringList slice = keys.mid(first, 128);
        ASSERT_TRUE(writeAll(list, slice.join(QLatin1Char('\n')).toUtf8()));
        StartIcons ahead;
        ahead.start(list);
        for (const QString& key : slice) {
            const QStringList parts = key.split(QLatin1Char('|'));
            const std::optional<QImage> drawn = ahead.take(key);
            ASSERT_TRUE(drawn.has_value()) << key.toStdString();
            const QImage spot = icons::drawing(parts[0], parts[1].toInt(), parts[2].toDouble(), false);
            ASSERT_EQ(*drawn, spot) << key.toStdString();
            // A second take draws on the spot: the drawing ahead is handed out once.
            EXPECT_FALSE(ahead.take(key).has_value()) << key.toStdString();
        }
        ahead.firstFrameDone().waitForFinished();
    }
    // What the window gets from the drawing and a colour.
    for (const QString& file : names) {
        const QString name = QFileInfo(file).completeBaseName();
        for (const auto& shape : shapes)
            ASSERT_EQ(icons::pixmap(name, shape.size, colour, shape.ratio).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                      drawnOnTheSpot(name, shape.size, colour, shape.ratio).convertToFormat(QImage::Format_ARGB32_Premultiplied))
                << name.toStdString() << " " << shape.size << " " << shape.ratio;
    }
}

// The list kept is what the first frame asked, in its order; a list read is
// drawn only for keys the app itself would ask, within its bounds.
TEST(StartIcons, TheListKeptIsWhatTheFirstFrameAskedAndOnlyKeysTheAppWouldAskAreDrawn)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString list = folder.filePath(QStringLiteral("cache/Tamsel/start-icons"));
    const QString good = icons::drawingKey(QStringLiteral("plus"), 14, 1.0, false);
    const QString bold = icons::drawingKey(QStringLiteral("house"), 17, 2.0, true);
    const struct {
        const char* line;
        bool drawn;
    } rows[] = {
        {"plus|14|1", true},
        {"house|17|2|b", true},
        {"plus|14|1.0", false},           // not as the app writes a ratio
        {"../secret|14|1", false},       // a name outside the bundle's folder
        {"/etc/passwd|14|1", false},
        {"no.such.symbol|14|1", true},   // asked, drawn empty
        {"plus|0|1", false},
        {"plus|100000|1", false},
        {"plus|14|99", false},
        {"plus|14|nan", false},
        {"plus|14|1|x", false},
        {"plus|14", false},
        {"plus|14|1|b|b", false},
        {"pl us|14|1", false},
    };
    QByteArray bytes;
    for (const auto& row : rows)
        bytes += QByteArray(row.line) + '\n';
    bytes += QByteArray(2000, 'a') + "|14|1\n";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(list).path()));
    ASSERT_TRUE(writeAll(list, bytes));
    {
        StartIcons ahead;
        ahead.start(list);
        for (const auto& row : rows) {
            const std::optional<QImage> drawn = ahead.take(QString::fromLatin1(row.line));
            EXPECT_EQ(drawn.has_value(), row.drawn) << row.line;
            if (drawn && QByteArray(row.line).startsWith("plus"))
                EXPECT_EQ(*drawn, icons::drawing(QStringLiteral("plus"), 14, 1.0, false));
        }
        // Written anew, not over what is there.
        ASSERT_TRUE(QFile::remove(list));
        ahead.firstFrameDone().waitForFinished();
    }
    // Every key asked before the first frame, bad ones included (they are
    // judged again when read), in the order asked, the user's alone.
    QByteArray asked;
    for (const auto& row : rows)
        asked += QByteArray(row.line) + '\n';
    EXPECT_EQ(readAll(list), asked);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(list).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The same keys asked again in another order: the list is left as it is;
    // keys asked after the first frame are not noted.
    ASSERT_TRUE(writeAll(list, (bold + '\n' + good + '\n').toUtf8()));
    {
        StartIcons ahead;
        ahead.start(list);
        EXPECT_TRUE(ahead.take(good).has_value());
        EXPECT_TRUE(ahead.take(bold).has_value());
        ahead.firstFrameDone().waitForFinished();
        EXPECT_FALSE(ahead.take(icons::drawingKey(QStringLiteral("minus"), 14, 1.0, false)).has_value());
        ahead.firstFrameDone().waitForFinished();
    }
    EXPECT_EQ(readAll(list), (bold + '\n' + good + '\n').toUtf8());
    // A start draws at most 128 keys ahead and notes at most 128: asked the
    // same 128 it read, it leaves the list as it is.
    QStringList many;
    for (int size = 1; size <= 200; ++size)
        many.append(icons::drawingKey(QStringLiteral("plus"), size, 1.0, false));
    ASSERT_TRUE(writeAll(list, many.join(QLatin1Char('\n')).toUtf8()));
    {
        StartIcons ahead;
        ahead.start(list);
        for (int i = 0; i < many.size(); ++i)
            EXPECT_EQ(ahead.take(many[i]).has_value(), i < 128) << i;
        ahead.firstFrameDone().waitForFinished();
    }
    EXPECT_EQ(readAll(list), many.join(QLatin1Char('\n')).toUtf8());
}

// What stands where the list is kept and is not a regular file is never
// opened (a FIFO would hold the start) and never replaced.
TEST(StartIcons, AListThatIsNotARegularFileIsNeitherWaitedOnNorReplaced)
{
    const struct {
        const char* name;
        int kind;
    } rows[] = {{"fifo", 0}, {"folder", 1}, {"link to a fifo", 2}, {"too large", 3}};
    for (const auto& row : rows) {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString list = folder.filePath(QStringLiteral("start-icons"));
        const QString fifo = folder.filePath(QStringLiteral("pipe"));
        switch (row.kind) {
        case 0:
            ASSERT_EQ(::mkfifo(QFile::encodeName(list).constData(), 0600), 0);
            break;
        case 1:
            ASSERT_TRUE(QDir().mkpath(list));
            break;
        case 2:
            ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
            ASSERT_TRUE(QFile::link(fifo, list));
            break;
        default:
            ASSERT_TRUE(writeAll(list, QByteArray("plus|14|1\n").repeated(2000)));
            break;
        }
        StartIcons ahead;
        ahead.start(list);
        EXPECT_FALSE(ahead.take(QStringLiteral("plus|14|1")).has_value()) << row.name;
        ahead.firstFrameDone().waitForFinished();
        const QFileInfo after(list);
        if (row.kind == 0)
            EXPECT_FALSE(after.isFile()) << row.name;
        if (row.kind == 1)
            EXPECT_TRUE(after.isDir()) << row.name;
        if (row.kind == 2)
            EXPECT_TRUE(after.isSymLink() && !QFileInfo(fifo).isFile()) << row.name;
    }
}

}  // namespace
