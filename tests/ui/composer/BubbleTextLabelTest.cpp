/*
 * Checks the measures of the bubble's own label against a plain QLabel that has nothing stored
 * from earlier. Fresh copies the text, font, style and least size of the bubble's label at the
 * moment it is made, and the tests compare its natural width and wrapped heights with those of the
 * label. Because a Fresh does not follow later changes, a new one is made after each step that
 * alters the label.
 */
#include "ui/composer/BubbleTextLabel.h"
#include "ui/composer/UserMessageBubble.h"
#include "ui/chat/ChatLayout.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A plain label set up as the bubble's text, measured afresh.
struct Fresh {
    explicit Fresh(const QLabel& like)
    {
        label.setTextFormat(Qt::PlainText);
        label.setText(like.text());
        label.setWordWrap(true);
        label.setTextInteractionFlags(like.textInteractionFlags());
        label.setFont(like.font());
        label.setStyleSheet(like.styleSheet());
        label.setMinimumSize(like.minimumSize());
        // The style sheet takes effect on polishing, and its padding and font count in the sizes
        // read afterwards.
        label.ensurePolished();
    }
    // The width the text needs without wrapping, where its widest line decides, plus two pixels.
    // The least size is lifted meanwhile because it would hold the hint up, and both it and the
    // wrapping are put back so that later height questions see the label as before.
    int natural()
    {
        const QSize least = label.minimumSize();
        label.setMinimumSize(0, 0);
        label.setWordWrap(false);
        const int width = label.sizeHint().width() + 2;
        label.setWordWrap(true);
        label.setMinimumSize(least);
        return width;
    }
    QLabel label;
};

QString longLog()
{
    return QStringLiteral("2027-01-01 12:00:03.114 INFO [worker-7] request 5123 done in 38 ms\n").repeated(400);
}

// The caller owns the bubble, and its label lives no longer than that. The label is polished here
// so that its style is in force before a test copies it.
std::unique_ptr<UserMessageBubble> bubbleOf(const QString& text, double column, const SkinPalette& ink)
{
    auto bubble = std::make_unique<UserMessageBubble>(Message::make(true, text), chatlayout::bubbleWidth(column), 1,
                                                      UserMessageBubble::Actions{}, ink);
    bubble->bubble()->ensurePolished();
    return bubble;
}

TEST(BubbleTextLabel, LeastWidthIsTheNaturalWidthUpToTheBubble)
{
    // Texts whose start is wide skip the one-line layout; the others are laid out: both must land where a
    // fresh label puts them, at both column widths.
    const QString cases[] = {
        QStringLiteral("你好"),
        QStringLiteral("short line\nand a second, longer line of text"),
        QStringLiteral("\t\t\tx\n") + QString(30, u'i'),
        QString(40, u'w') + u'\n' + QString(300, u'i'),
        QString::fromUtf8("مرحبا بالعالم ").repeated(20),
        QString(200'000, u'a'),
        longLog(),
        QStringLiteral(R"({"id":5123,"name":"item","tags":["a","b"],"price":1.25,"ok":true},)").repeated(300),
    };
    for (const double column : {800.0, 1280.0, 420.0}) {
        for (const QString& text : cases) {
            const auto bubble = bubbleOf(text, column, SkinPalette::classic());
            QLabel* label = bubble->bubble();
            ASSERT_TRUE(label);
            Fresh fresh(*label);
            // The limit cuts the fraction off. A short text keeps its natural width, while the
            // word of 200,000 letters is far wider and ends at the limit.
            const int limit = int(chatlayout::bubbleWidth(column));
            EXPECT_EQ(label->minimumWidth(), std::min(fresh.natural(), limit))
                << "column " << column << ", text of " << text.size() << " starting " << text.left(20).toStdString();
        }
    }
}

TEST(BubbleTextLabel, KeptMeasuresFollowWidthFontStyleAndText)
{
    const auto bubble = bubbleOf(longLog(), 800, SkinPalette::classic());
    auto* label = static_cast<BubbleTextLabel*>(bubble->bubble());
    // Asks for each height twice, so that an answer kept from the first question is compared as
    // well. The Fresh is built inside, after the step under test, and so carries the label's
    // present font, style and text.
    const auto same = [&](const char* step) {
        Fresh fresh(*label);
        for (const int width : {200, 480, 593, 760}) {
            EXPECT_EQ(label->heightForWidth(width), fresh.label.heightForWidth(width)) << step << " at " << width;
            EXPECT_EQ(label->heightForWidth(width), fresh.label.heightForWidth(width)) << step << " asked again";
        }
        EXPECT_EQ(label->naturalWidthUpTo(100'000), std::min(fresh.natural(), 100'000)) << step;
    };
    same("first");
    // A least height raises the height a label reports. Setting it and taking it away again shows
    // whether a kept height outlives it.
    label->setMinimumHeight(7'000);
    same("under a least height");
    label->setMinimumHeight(0);
    same("without it again");
    // The column narrows and widens again: each width's own height, and the least width follows.
    bubble->setBubbleWidth(300);
    // The log's lines are much wider than 300, so the bubble's width decides alone.
    EXPECT_EQ(label->minimumWidth(), 300);
    same("narrowed");
    // The least height has to leave room for all the wrapped lines at the new width, or the text
    // would be cut.
    EXPECT_GE(label->minimumHeight(), Fresh(*label).label.heightForWidth(300));
    bubble->setBubbleWidth(chatlayout::bubbleWidth(1280));
    EXPECT_EQ(label->minimumWidth(), std::min(Fresh(*label).natural(), int(chatlayout::bubbleWidth(1280))));
    same("after the width changes");

    QFont font = label->font();
    font.setPixelSize(20);
    label->setFont(font);
    same("after a font change");

    label->setStyleSheet(QStringLiteral("QLabel { padding: 30px 40px; }"));
    same("after a style change");

    label->setText(QStringLiteral("短"));
    same("after the text changes");
    // Begins exactly like the text measured first and differs only at its end, so a kept measure
    // recognised by the start alone would show up.
    label->setText(longLog() + QStringLiteral("tail"));
    same("after a text of the same start");
}

TEST(BubbleTextLabel, RevisedMessageGetsItsOwnMeasure)
{
    // Editing and cancelling builds the text anew: the least width is the new label's, not the old one's.
    const auto bubble = bubbleOf(QStringLiteral("一句短话"), 1280, SkinPalette::sage());
    const int before = bubble->bubble()->minimumWidth();
    bubble->beginEditing();
    // There is no label during editing, so a pointer taken before must not be used after this; the
    // test asks the bubble again each time.
    EXPECT_FALSE(bubble->bubble());
    bubble->cancelEditing();
    ASSERT_TRUE(bubble->bubble());
    EXPECT_EQ(bubble->bubble()->minimumWidth(), before);
    EXPECT_EQ(bubble->bubble()->minimumWidth(), std::min(Fresh(*bubble->bubble()).natural(),
                                                         int(chatlayout::bubbleWidth(1280))));
}

}  // namespace
