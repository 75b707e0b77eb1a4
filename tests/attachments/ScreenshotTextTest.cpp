#include "DocumentFixtures.h"

#include "attachments/document/ChatDocument.h"
#include "attachments/document/ScreenshotText.h"
#include "base/Errors.h"

#include <gtest/gtest.h>

namespace {

// Real recognition with the installed engine.
TEST(ScreenshotText, ReadsChineseAndEnglishLines)
{
    const QString text = screenshottext::recognize(
        fixtures::textImage({QStringLiteral("今天天气很好"), QStringLiteral("Hello World 2026")}));
    const QStringList lines = text.split(u'\n');
    ASSERT_EQ(lines.size(), 2) << text.toStdString();
    EXPECT_EQ(lines.at(0), QStringLiteral("今天天气很好"));
    EXPECT_EQ(lines.at(1), QStringLiteral("Hello World 2026"));
}

TEST(ScreenshotText, FailsOnAnImageWithoutText)
{
    QImage blank(800, 600, QImage::Format_RGB32);
    blank.fill(Qt::white);
    try {
        // Finding no text is reported by an exception, so an ordinary return is the failure here.
        screenshottext::recognize(blank);
        FAIL() << "text found in a blank image";
    } catch (const WorkspaceError& error) {
        EXPECT_EQ(error.message(), screenshottext::noText());
    }
}

TEST(ScreenshotText, ReadsMostPagesOfAScannedPdf)
{
    QStringList pages;
    // Odd pages hold Chinese text, even pages mix English and Chinese, and each page carries its
    // own number.
    for (int i = 1; i <= 12; ++i)
        pages.append(i % 2 ? QStringLiteral("扫描文档第%1页").arg(i) : QStringLiteral("Invoice %1 发票").arg(i));
    const auto document = chatdocument::read(fixtures::scannedPdf(pages), QStringLiteral("scan.pdf"));
    ASSERT_TRUE(document);
    int recognised = 0;
    for (int i = 1; i <= 10; ++i) {
        const QString header = QStringLiteral("[第 %1/12 页]\n").arg(i);
        const qsizetype at = document->text.indexOf(header);
        ASSERT_GE(at, 0);
        // Cuts out one page's text, from the end of its header to the start of the next.
        const QString page = document->text.mid(at + header.size()).section(QStringLiteral("\n\n[第 "), 0, 0);
        if (page.contains(QString::number(i)) && (page.contains(QStringLiteral("扫描")) || page.contains(QStringLiteral("发票"))))
            ++recognised;
    }
    // One misread page out of ten is tolerated.
    EXPECT_GE(recognised, 9) << document->text.toStdString();
    EXPECT_TRUE(document->text.contains(QStringLiteral("扫描文档第1页"))) << document->text.toStdString();
    // The result ends right after the header of page 12, so that page is listed without any text.
    EXPECT_TRUE(document->text.endsWith(QStringLiteral("[第 12/12 页]\n")));
}

}  // namespace
