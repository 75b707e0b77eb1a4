// A paragraph far longer than one layout holds: laid out in segments, it
// answers positions, draws and selects as one text, and a stream step that
// grows it lays out only its end.
#include "ui/reply/ReplyTextLayout.h"
#include "ui/reply/ResponseText.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

QString longWord(qsizetype length)
{
    QString word;
    while (word.size() < length)
        word += QStringLiteral("supercalifragilistic");
    return word.left(length);
}

QString prose(qsizetype length)
{
    QString text;
    for (int i = 0; text.size() < length; ++i)
        text += QStringLiteral("第 %1 句，some words that wrap at the width. ").arg(i);
    return text.left(length);
}

QString lines(qsizetype length)
{
    QString text;
    for (int i = 0; text.size() < length; ++i)
        text += QStringLiteral("line %1 of a paragraph with hard breaks\n").arg(i);
    return text.left(length);
}

struct Row {
    const char* name;
    QString text;
};

const Row& rowAt(size_t i)
{
    static const Row rows[] = {
        {"one long word", longWord(60'000) + QStringLiteral("终")},
        {"prose in one paragraph", prose(60'000) + QStringLiteral("终")},
        {"lines of one paragraph", lines(60'000) + QStringLiteral("终")},
        {"Chinese without spaces", QStringLiteral("这是一段没有空格的很长的中文文字").repeated(4'000)},
    };
    return rows[i];
}
constexpr size_t kRows = 4;

ReplyTextLayout::Style style()
{
    ReplyTextLayout::Style s;
    s.text = Qt::black;
    s.link = Qt::blue;
    return s;
}

QImage drawn(const ReplyTextLayout& layout, int width, int from, int to, QRect clip)
{
    QImage image(width, clip.height(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(0, -clip.top());
    layout.draw(&painter, QPointF(0, 0), from, to, QColor(0, 0, 255, 80), clip);
    return image;
}

// Points down the paragraph answer positions in reading order across the
// segments' edges, the end below the last line.
TEST(LongParagraph, PositionsRunInReadingOrderAcrossSegments)
{
    for (size_t r = 0; r < kRows; ++r) {
        const Row& row = rowAt(r);
        SCOPED_TRACE(row.name);
        ReplyTextLayout layout({{row.text, 0, {}}}, style());
        ASSERT_GT(layout.segmentCount(), 3);
        const int height = layout.layout(600);
        EXPECT_EQ(layout.text(), row.text);
        int lastStart = -1;
        int lastEnd = -1;
        int steps = 0;
        for (int y = 0; y < height; y += 7) {
            const int start = layout.positionAt(QPointF(0, y));
            const int end = layout.positionAt(QPointF(599, y));
            ASSERT_GE(start, lastStart) << "at " << y;
            ASSERT_GE(start, start == lastStart ? start : lastEnd) << "at " << y;
            ASSERT_GT(end, start) << "at " << y;
            steps += start > lastStart;
            lastStart = start;
            lastEnd = end;
        }
        EXPECT_GT(steps, height / 22 / 2);
        EXPECT_EQ(layout.positionAt(QPointF(599, height + 100)), row.text.size());
        ReplyTextLayout shorter({{row.text.left(row.text.size() / 2), 0, {}}}, style());
        EXPECT_LT(shorter.layout(600), height);
        EXPECT_GT(shorter.layout(600), height / 3);
    }
}

// A paragraph of any length a writer gives is one layout: no line of it
// ends early at a segment's edge.
TEST(LongParagraph, ALongParagraphOfProseIsOneLayout)
{
    ReplyTextLayout ordinary({{prose(ReplyTextLayout::splitLength), 0, {}}}, style());
    EXPECT_EQ(ordinary.segmentCount(), 1);
    ReplyTextLayout longer({{prose(ReplyTextLayout::splitLength + 1), 0, {}}}, style());
    EXPECT_GT(longer.segmentCount(), 1);
}

// A paragraph grown at its end keeps its earlier segments, and draws, stands
// and answers as the same text laid out afresh.
TEST(LongParagraph, AGrownParagraphKeepsItsSegmentsAndDrawsAsAFreshOne)
{
    for (size_t r = 0; r < kRows; ++r) {
        const Row& row = rowAt(r);
        SCOPED_TRACE(row.name);
        const QString before = row.text.left(row.text.size() - 5'000);
        ReplyTextLayout was({{before, 0, {}}}, style());
        const int wasHeight = was.layout(600);
        ReplyTextLayout grown({{row.text, 0, {}}}, style());
        grown.keepSegmentsOf(was);
        const int height = grown.layout(600);
        EXPECT_LE(grown.segmentLayouts(), 2);
        ReplyTextLayout fresh({{row.text, 0, {}}}, style());
        EXPECT_EQ(fresh.layout(600), height);
        EXPECT_EQ(fresh.segmentLayouts(), fresh.segmentCount());

        // What stays in place: well down the earlier text, above its end.
        const int top = grown.sameTopAs(was);
        EXPECT_EQ(top, fresh.sameTopAs(was));
        EXPECT_GT(top, wasHeight / 2);
        EXPECT_LE(top, wasHeight);

        // Drawn alike around the edge of the kept and the new, a selection over it.
        const QRect clip(0, wasHeight - 300, 600, 600);
        const int from = int(before.size()) - 3'000;
        const int to = int(before.size()) + 3'000;
        EXPECT_TRUE(drawn(grown, 600, from, to, clip) == drawn(fresh, 600, from, to, clip));
        EXPECT_FALSE(drawn(grown, 600, from, to, clip) == drawn(grown, 600, -1, -1, clip));
        for (int y = 0; y < height; y += 97)
            EXPECT_EQ(grown.positionAt(QPointF(300, y)), fresh.positionAt(QPointF(300, y))) << "at " << y;

        // Another width lays every segment out again, and leaves the one
        // that shares them as it was.
        const QRect wasClip(0, wasHeight - 1'000, 600, 1'000);
        const QImage wasDrawn = drawn(was, 600, -1, -1, wasClip);
        const qsizetype laid = grown.segmentLayouts();
        EXPECT_EQ(grown.layout(400), fresh.layout(400));
        EXPECT_EQ(grown.segmentLayouts(), laid + grown.segmentCount());
        EXPECT_TRUE(drawn(was, 600, -1, -1, wasClip) == wasDrawn);
    }
}

// A paragraph mostly of marks or joiners, slow to shape, is cut into
// shorter segments than prose is, and grown at its end it keeps them all
// but its last, drawing as the same text laid out afresh.
TEST(LongParagraph, TextSlowToShapeIsCutShorter)
{
    const struct {
        const char* name;
        QString text;
        bool dense;
    } rows[] = {
        {"marks under a letter", QStringLiteral("a") + QString(40'000, QChar(0x0301)), true},
        {"joiners", QString(40'000, QChar(0x200D)), true},
        {"direction controls among letters", QStringLiteral("\u202E\u202D\u2067\u2066a").repeated(8'000), true},
        {"prose", prose(40'000), false},
        {"one long word", longWord(40'000), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ReplyTextLayout fresh({{row.text, 0, {}}}, style());
        const qsizetype shorter = fresh.laidText().size() / ReplyTextLayout::denseSegmentLength;
        if (row.dense)
            EXPECT_GE(fresh.segmentCount(), shorter);
        else
            EXPECT_LT(fresh.segmentCount(), shorter / 2);
        const int height = fresh.layout(600);
        ReplyTextLayout was({{row.text.left(row.text.size() - 5'000), 0, {}}}, style());
        was.layout(600);
        ReplyTextLayout grown({{row.text, 0, {}}}, style());
        grown.keepSegmentsOf(was);
        EXPECT_EQ(grown.layout(600), height);
        EXPECT_LE(grown.segmentLayouts(), grown.segmentCount() - was.segmentCount() + 1);
        const QRect clip(0, qMax(0, height - 400), 600, 400);
        EXPECT_TRUE(drawn(grown, 600, -1, -1, clip) == drawn(fresh, 600, -1, -1, clip));
    }
}

void mouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, w.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

// A reply streamed into the view lays out only the grown end; a selection
// dragged across segments and the select-all copy give the text given, none
// of the breaks laid out.
TEST(LongParagraph, StreamedIntoTheViewItSelectsAndCopiesWhole)
{
    for (size_t r = 0; r < kRows; ++r) {
        const Row& row = rowAt(r);
        SCOPED_TRACE(row.name);
        const QString reply = QStringLiteral("开头一段。\n\n") + row.text;
        ResponseText view{ReplyAppearance{}};
        view.setText(reply.left(reply.size() - 20'000), true);
        view.resize(600, view.heightForWidth(600));
        for (qsizetype shown = reply.size() - 16'000; shown < reply.size(); shown += 4'000) {
            view.setText(reply.left(shown), true);
            view.resize(600, view.heightForWidth(600));
            const ReplyTextLayout* tail = view.blockText(1);
            ASSERT_TRUE(tail);
            EXPECT_LE(tail->segmentLayouts(), 2);
            EXPECT_GT(tail->segmentCount(), 5);
        }
        view.setText(reply, false);
        view.resize(600, view.heightForWidth(600));
        const QRect block = view.blockTextRect(1);

        // From the start of the paragraph down to a line well past its first segments.
        const QPoint from = block.topLeft() + QPoint(0, 5);
        const QPoint to(300, block.top() + block.height() * 3 / 4);
        mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
        mouse(view, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        mouse(view, QEvent::MouseMove, to, Qt::LeftButton);
        mouse(view, QEvent::MouseButtonRelease, to, Qt::NoButton);
        const QString selected = view.selectedText();
        EXPECT_GT(selected.size(), row.text.size() / 2);
        EXPECT_LT(selected.size(), row.text.size());
        EXPECT_TRUE(row.text.startsWith(selected));

        QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
        QApplication::sendEvent(&view, &all);
        QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
        QApplication::sendEvent(&view, &copy);
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("开头一段。\n") + row.text);
    }
}

}  // namespace
