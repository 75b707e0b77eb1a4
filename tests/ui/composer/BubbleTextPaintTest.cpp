/*
 * Compares the bubble label's own drawing with that of a stock QLabel, pixel by pixel. Stock
 * copies the label's text, font, style, size and selection, and differingPixels() grabs both
 * widgets and counts the differences. The first test covers many kinds of text, the second changes
 * one label step by step, and the third selects and copies with real mouse and key events. A Stock
 * is a snapshot, so it has to be made after the change that is to be compared.
 */
#include "ui/composer/BubbleTextLabel.h"
#include "ui/composer/UserMessageBubble.h"
#include "ui/chat/ChatLayout.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A stock label set up as the bubble's text, as the toolkit draws it.
struct Stock {
    explicit Stock(const QLabel& like)
    {
        label.setTextFormat(Qt::PlainText);
        label.setText(like.text());
        label.setWordWrap(true);
        label.setTextInteractionFlags(like.textInteractionFlags());
        label.setFont(like.font());
        label.setStyleSheet(like.styleSheet());
        label.setMinimumSize(like.minimumSize());
        label.ensurePolished();
        // The size comes after the least size and the polishing, so that both labels are grabbed
        // with the same dimensions and wrap at the same width.
        label.resize(like.size());
        // The selected text has one separator for each line break, so its length is also the
        // length of the selection in the text.
        if (like.hasSelectedText())
            label.setSelection(like.selectionStart(), int(like.selectedText().size()));
    }
    QLabel label;
};

// Pixels that differ between the two labels' grabs; -1 when their sizes differ.
qsizetype differingPixels(QLabel& own, QLabel& stock)
{
    // Both pictures are brought to one format of 32 bits a pixel, which is what lets the rows
    // below be read as QRgb.
    const QImage a = own.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage b = stock.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    if (a.size() != b.size())
        return -1;
    qsizetype differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* left = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* right = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        // Each comparison adds 0 or 1, so the sum is the number of differing pixels.
        for (int x = 0; x < a.width(); ++x)
            differing += left[x] != right[x];
    }
    return differing;
}

// Builds a bubble outside any window and gives its label the least width and the height belonging
// to it, since no shown row does that here. The returned pointer owns the bubble and its label.
std::unique_ptr<UserMessageBubble> bubbleOf(const QString& text, double column, const SkinPalette& ink)
{
    auto bubble = std::make_unique<UserMessageBubble>(Message::make(true, text), chatlayout::bubbleWidth(column), 1,
                                                      UserMessageBubble::Actions{}, ink);
    QLabel* label = bubble->bubble();
    label->resize(label->minimumWidth(), label->heightForWidth(label->minimumWidth()));
    return bubble;
}

QString pastedLog()
{
    QString log;
    for (int line = 0; line < 16'000; ++line)
        log += QStringLiteral("2027-01-01 12:00:%1.114 INFO [worker-%2] request %3 done in 38 ms\n")
                   .arg(line % 60, 2, 10, QChar(u'0'))
                   .arg(line % 9)
                   .arg(5'000 + line);
    return log;
}

// The texts are built once, on the first call, and handed out by reference, as some are very long.
// The index is not checked and must stay below caseCount.
const QString& cases(int index)
{
    static const QString all[] = {
        QStringLiteral("你好"),
        QStringLiteral("short line\nand a second, longer line of text\n\n\tindented after a blank line"),
        pastedLog(),
        QString(200'000, u'a'),
        QStringLiteral(R"({"id":5123,"name":"item","tags":["a","b"],"price":1.25,"ok":true},)").repeated(15'000),
        QStringLiteral("请把这份报告整理成三段，每段不超过一百字，并列出需要跟进的事项。").repeated(40),
        QString::fromUtf8("مرحبا بالعالم، هذه رسالة طويلة ").repeated(30),
        QString::fromUtf8("build failed: שגיאה בשורה 12 — 错误 in main.cpp, see log ").repeated(25),
    };
    return all[index];
}
// Has to equal the number of texts in cases(): a smaller number leaves texts out, a larger one
// reads past the array.
constexpr int caseCount = 8;

TEST(BubbleTextPaint, OwnLayoutDrawsAndMeasuresAsTheToolkitLabel)
{
    // Short, many-line, a 1 MB log, a giant word, a JSON line, Chinese, right to left and mixed: the same
    // pixels and heights as the stock label, in both skins and at both window widths, with and without a
    // selection.
    for (const SkinPalette& ink : {SkinPalette::classic(), SkinPalette::sage()}) {
        for (const double column : {800.0, 1280.0}) {
            for (int index = 0; index < caseCount; ++index) {
                const auto bubble = bubbleOf(cases(index), column, ink);
                QLabel* label = bubble->bubble();
                ASSERT_TRUE(label);
                const std::string where = "case " + std::to_string(index) + ", column " + std::to_string(int(column));
                Stock stock(*label);
                EXPECT_EQ(differingPixels(*label, stock.label), 0) << where;
                // Only the first width is the one the label has now; the other two ask for heights
                // it is not laid out for.
                for (const int width : {label->minimumWidth(), label->minimumWidth() + 37, 1'600})
                    EXPECT_EQ(label->heightForWidth(width), stock.label.heightForWidth(width)) << where << " at " << width;

                // The two characters of case 0 are selected whole, from 0. Longer texts start at
                // 3, which leaves unselected text in front, and take up to 400 characters: in case
                // 3 that is 3 to 403.
                const int start = label->text().size() > 4 ? 3 : 0;
                label->setSelection(start, std::min(400, int(label->text().size()) - start));
                ASSERT_TRUE(label->hasSelectedText()) << where;
                // The first copy was made before the selection, so a second one is needed to carry
                // it.
                Stock selected(*label);
                ASSERT_EQ(selected.label.selectedText(), label->selectedText()) << where;
                // Compares with a new bubble that has no selection. Otherwise two labels that both
                // failed to draw the selection would agree and pass.
                EXPECT_NE(label->grab().toImage(), Stock(*bubbleOf(cases(index), column, ink)->bubble()).label.grab().toImage())
                    << where << ": the selection is drawn";
                EXPECT_EQ(differingPixels(*label, selected.label), 0) << where << " with a selection";
            }
        }
    }
}

TEST(BubbleTextPaint, KeptLayoutFollowsWidthFontStyleAndText)
{
    // Each change that could leave a kept layout stale, then the pixels again beside a stock label.
    for (const int index : {1, 2, 4, 7}) {
        const auto bubble = bubbleOf(cases(index), 1280, SkinPalette::classic());
        auto* label = static_cast<BubbleTextLabel*>(bubble->bubble());
        // Fits the label to its text again and compares it with a new stock label. The least
        // height is cleared first, because one left from the step before would raise the height
        // asked for and keep the label from shrinking.
        const auto same = [&](const char* step) {
            // The bubble's layout keeps the label at its least size: fitted to the text as the row fits it.
            label->setMinimumHeight(0);
            label->setMinimumHeight(label->heightForWidth(label->minimumWidth()));
            label->resize(label->minimumWidth(), label->heightForWidth(label->minimumWidth()));
            Stock stock(*label);
            EXPECT_EQ(differingPixels(*label, stock.label), 0) << step << ", case " << index;
            EXPECT_EQ(label->heightForWidth(label->width()), stock.label.heightForWidth(label->width()))
                << step << ", case " << index;
        };
        same("first");
        bubble->setBubbleWidth(300);
        same("narrowed");
        bubble->setBubbleWidth(chatlayout::bubbleWidth(800));
        same("widened again");
        label->resize(label->width() - 50, label->height());  // shown narrower than measured
        {
            Stock stock(*label);
            EXPECT_EQ(differingPixels(*label, stock.label), 0) << "resized, case " << index;
        }
        QFont font = label->font();
        font.setPixelSize(19);
        label->setFont(font);
        // The new font changes the natural width, and the test sets the least width itself, so
        // that the fit in same() starts from the new measure.
        label->setMinimumWidth(label->naturalWidthUpTo(int(chatlayout::bubbleWidth(800))));
        same("after a font change");
        // Changes the padding along with the colours, so both the wrapping and the pixels have to
        // follow.
        label->setStyleSheet(QStringLiteral("QLabel { background: #203040; color: #f0e0d0; padding: 5px 30px; }"));
        same("after a skin change");
        // A short text after a long one: the width is measured again below, as the old one belongs
        // to the replaced text.
        label->setText(QStringLiteral("改过的消息 edited"));
        label->setMinimumWidth(label->naturalWidthUpTo(int(chatlayout::bubbleWidth(800))));
        same("after the text changes");
    }
}

TEST(BubbleTextPaint, MouseSelectsAndCopyTakesTheSelection)
{
    // Dragged across the shown bubble: the toolkit's selection is drawn, and the copy key takes it.
    for (const int index : {1, 2, 3}) {
        QWidget window;
        window.resize(1000, 700);
        // The window is declared before the bubble, so the bubble is destroyed first and leaves
        // its parent. In the other order the window would delete a child that the pointer still
        // owns.
        const auto bubble = bubbleOf(cases(index), 1000, SkinPalette::classic());
        bubble->setParent(&window);
        bubble->move(20, 20);
        // Held to 900 by 650, so that with the offset of 20 the bubble ends inside the window of
        // 1000 by 700.
        bubble->resize(bubble->sizeHint().boundedTo(QSize(900, 650)));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QLabel* label = bubble->bubble();
        const QImage before = label->grab().toImage();
        // Two pixels in and six down from the content's corner lies on the first line at its left
        // edge, which is why the selection is expected to start at 0.
        const QPoint from = label->contentsRect().topLeft() + QPoint(2, 6);
        // Goes 20 pixels down and at most 120 to the right. In a content 90 pixels wide it goes
        // 80, so the release stays inside the label.
        const QPoint to = from + QPoint(std::min(label->contentsRect().width() - 10, 120), 20);
        QTest::mousePress(label, Qt::LeftButton, {}, from);
        QTest::mouseMove(label, from + QPoint(20, 0));
        QTest::mouseMove(label, to);
        QTest::mouseRelease(label, Qt::LeftButton, {}, to);
        ASSERT_TRUE(label->hasSelectedText()) << "case " << index;
        // A selection has paragraph separators where the text has line breaks, so they are turned
        // back before the two are compared.
        EXPECT_TRUE(label->text().contains(label->selectedText().replace(QChar::ParagraphSeparator, u'\n')));
        EXPECT_EQ(label->selectionStart(), 0) << "the drag starts at the text's start";
        EXPECT_NE(label->grab().toImage(), before) << "the selection is drawn, case " << index;
        // Emptied first, so that a text left there earlier cannot stand in for the copy.
        QApplication::clipboard()->clear();
        QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(),
                  label->selectedText().replace(QChar::ParagraphSeparator, u'\n')) << "case " << index;
    }
}

}  // namespace
