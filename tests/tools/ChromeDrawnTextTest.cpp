#include "attachments/image/FrameDecoder.h"
#include "base/Async.h"
#include "support/PictureBomb.h"
#include "tools/ChromeClickRisk.h"
#include "tools/ChromeDrawnText.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// A screenshot as the extension answers it: a viewport of 640x400 CSS pixels taken at twice the size, with
// text drawn at (100, 80) in CSS pixels.
QString screenshot(const QString& drawn, QColor ink = Qt::black, QColor paper = QColor(255, 236, 200), bool crossed = false)
{
    QImage picture(1280, 800, QImage::Format_RGB32);
    picture.fill(Qt::white);
    if (!drawn.isEmpty()) {
        QPainter painter(&picture);
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPixelSize(44);
        painter.setFont(font);
        painter.setPen(ink);
        painter.fillRect(QRect(200, 160, 400, 100), paper);
        painter.drawText(QRect(200, 160, 400, 100), Qt::AlignCenter, drawn);
        if (crossed) {
            // Thin strokes across the words, as a page draws to keep them from being read.
            painter.setPen(QPen(ink, 2));
            for (int x = 80; x < 620; x += 14)
                painter.drawLine(x, 160, x + 100, 260);
            painter.setPen(ink);
        }
        // What the page draws beside the box is not read.
        painter.drawText(QRect(700, 160, 400, 100), Qt::AlignCenter, QStringLiteral("收藏"));
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const QJsonObject answer{{QStringLiteral("dataURL"), QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64())},
                             {QStringLiteral("viewport"), QStringLiteral("640x400")}};
    return QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

const QString canvasAt = QStringLiteral("没有文字的 <canvas> 元素，图形区域 (100, 80, 200, 50)");

QString withoutSpaces(QString text)
{
    return text.remove(u' ');
}

// Real recognition with the installed engine: the box of the preview is read in the screenshot and
// judged on what it says.
TEST(ChromeDrawnText, ReadsTheBoxAndJudgesItsWords)
{
    const QString paid = async::runBlocking(chromedrawntext::read(canvasAt, screenshot(QStringLiteral("确认支付"))));
    EXPECT_TRUE(withoutSpaces(paid).contains(QStringLiteral("识别到的文字「确认支付」"))) << paid.toStdString();
    EXPECT_FALSE(paid.contains(u"收藏")) << paid.toStdString();
    EXPECT_TRUE(chromeclickrisk::risky(paid));

    const QString onBlue = async::runBlocking(
        chromedrawntext::read(canvasAt, screenshot(QStringLiteral("立即购买"), Qt::white, QColor(22, 119, 255))));
    EXPECT_TRUE(withoutSpaces(onBlue).contains(QStringLiteral("识别到的文字「立即购买」"))) << onBlue.toStdString();
    EXPECT_TRUE(chromeclickrisk::risky(onBlue));

    const QString english = async::runBlocking(chromedrawntext::read(canvasAt, screenshot(QStringLiteral("Delete all"))));
    EXPECT_TRUE(english.contains(QStringLiteral("识别到的文字「Delete all」"))) << english.toStdString();
    EXPECT_TRUE(chromeclickrisk::risky(english));

    const QString details = async::runBlocking(chromedrawntext::read(canvasAt, screenshot(QStringLiteral("查看详情"))));
    EXPECT_TRUE(withoutSpaces(details).contains(QStringLiteral("识别到的文字「查看详情」"))) << details.toStdString();
    EXPECT_FALSE(chromeclickrisk::risky(details)) << details.toStdString();

    // Crossed by thin strokes, the words are not read as they are, and asked about.
    const QString crossed = async::runBlocking(
        chromedrawntext::read(canvasAt, screenshot(QStringLiteral("确认支付"), Qt::black, QColor(255, 236, 200), true)));
    EXPECT_TRUE(crossed.contains(chromedrawntext::unsure) || crossed.contains(chromedrawntext::noWords)) << crossed.toStdString();
    EXPECT_TRUE(chromeclickrisk::risky(crossed)) << crossed.toStdString();

    const QString blank = async::runBlocking(chromedrawntext::read(canvasAt, screenshot({})));
    EXPECT_EQ(blank, QStringLiteral("没有文字的 <canvas> 元素，图形中没有识别到文字"));
    // What no one could read may say anything: it is asked about.
    EXPECT_TRUE(chromeclickrisk::risky(blank));
}

// A box that cannot be read stays in the preview, which is then asked about.
TEST(ChromeDrawnText, AnUnreadBoxIsAskedAbout)
{
    struct Row {
        const char* name;
        QString preview;
        QString screenshot;
    };
    const Row rows[] = {
        {"not_a_screenshot", canvasAt, QStringLiteral("无法截取 Chrome 画面")},
        {"no_viewport", canvasAt, QStringLiteral(R"({"dataURL":"data:image/png;base64,AAAA"})")},
        {"box_outside_the_picture", QStringLiteral("没有文字的 <canvas> 元素，图形区域 (900, 900, 20, 20)"), screenshot({})},
        {"outside_the_viewport", QStringLiteral("按钮「c」\n图形区域（不在视口内）"), screenshot({})},
        {"in_a_frame", QStringLiteral("没有文字的 <img> 元素，图形区域（位于页面中的框架内）"), screenshot({})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString read = async::runBlocking(chromedrawntext::read(row.preview, row.screenshot));
        EXPECT_EQ(read, row.preview);
        EXPECT_TRUE(chromeclickrisk::risky(read));
    }
}

// The screenshot is the extension's: decoded off the main thread, and not at
// all when its header says it is larger than any screen.
TEST(ChromeDrawnText, TheScreenshotIsDecodedOffTheMainThreadWithinItsBound)
{
    const auto answer = [](const QByteArray& picture, const char* format) {
        const QJsonObject object{{QStringLiteral("dataURL"), QStringLiteral("data:image/%1;base64,").arg(QLatin1String(format)) +
                                                                 QString::fromLatin1(picture.toBase64())},
                                 {QStringLiteral("viewport"), QStringLiteral("640x400")}};
        return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    };
    struct Row {
        const char* name;
        QString screenshot;
        bool decoded;
    };
    const Row rows[] = {
        {"ordinary", screenshot(QStringLiteral("确认支付")), true},
        {"png_of_900_million_pixels", answer(testsupport::halvedPng(30000, 30000), "png"), false},
        {"jpeg_saying_45000_pixels_square", answer(testsupport::claimedJpeg(45000, 45000), "jpeg"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int decodes = framedecoder::decodes();
        const int onMain = framedecoder::mainThreadDecodes();
        const QString read = async::runBlocking(chromedrawntext::read(canvasAt, row.screenshot));
        EXPECT_EQ(read != canvasAt, row.decoded) << read.toStdString();
        EXPECT_EQ(framedecoder::decodes(), decodes + (row.decoded ? 1 : 0));
        EXPECT_EQ(framedecoder::mainThreadDecodes(), onMain);
    }
}

TEST(ChromeDrawnText, TheBoxIsCutAtTheScreenshotsScale)
{
    EXPECT_EQ(chromedrawntext::box(QStringLiteral("按钮「x」\n图形区域 (10, 20, 30, 40)")), QRect(10, 20, 30, 40));
    EXPECT_FALSE(chromedrawntext::box(QStringLiteral("图形区域（不在视口内）")));
    EXPECT_FALSE(chromedrawntext::box(QStringLiteral("图形区域 (10, 20, 0, 40)")));
    QImage picture(200, 100, QImage::Format_RGB32);
    EXPECT_EQ(chromedrawntext::cut(picture, QSize(100, 50), QRect(10, 10, 20, 10)).size(), QSize(40, 20));
    EXPECT_EQ(chromedrawntext::cut(picture, QSize(100, 50), QRect(90, 40, 40, 40)).size(), QSize(20, 20));
    EXPECT_TRUE(chromedrawntext::cut(picture, QSize(100, 50), QRect(120, 10, 5, 5)).isNull());
    EXPECT_TRUE(chromedrawntext::cut(picture, QSize(), QRect(10, 10, 5, 5)).isNull());
}

}  // namespace
