/*
 * Checks how much of a reply view is repainted when its text grows, and that the partly repainted
 * window equals a full drawing. Each row shows a first text, may select part of it with the mouse,
 * then sets the longer text while an event filter gathers the painted area. The top of that area
 * tells where the repaint began.
 */
#include "ui/reply/ResponseText.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

void settle()
{
    QApplication::processEvents();
    // processEvents leaves deferred deletions posted outside an event loop pending, so they are
    // delivered here by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The area of the view's paint events.
class PaintedArea : public QObject {
public:
    // Collecting starts at construction, so paints made earlier are not counted.
    explicit PaintedArea(QWidget& view) { view.installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        // Lets the event go on to the view; returning true would stop it from painting.
        return false;
    }
};

QImage onScreen(QWidget& view)
{
    // Reads the pixels the window already has on the screen, whereas grab asks the widget to draw
    // again. A common format makes the two comparable.
    return view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// A paragraph that grows at its end repaints from its last line on; when the
// growth changes the look of earlier lines (a bold span closes, a selection
// is dropped), from the paragraph's top. Either way the window shows what
// drawing the text afresh shows.
TEST(ResponseTextStream, AGrowingParagraphRepaintsFromWhereItChanged)
{
    // The heading is block 0, which makes the growing paragraph the block 1 asked for below.
    const QString head = QStringLiteral("### 标题\n\n");
    const QString lines = QStringLiteral("这一段会一直写下去，some words that wrap over several lines of the view, ")
                              .repeated(4);
    const struct {
        const char* name;
        QString before;
        QString added;
        bool select;
        bool fromLastLine;
    } rows[] = {
        {"plain growth", head + lines, QStringLiteral("继续写，继续写。"), false, true},
        {"a bold span closes", head + QStringLiteral("**") + lines, QStringLiteral("粗体结束**。"), false, false},
        {"a selection is dropped", head + lines, QStringLiteral("继续写，继续写。"), true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ResponseText view{ReplyAppearance{}};
        view.setText(row.before, true);
        view.resize(420, 600);
        view.show();
        settle();
        const QRect paragraph = view.blockTextRect(1);
        // With more than 66 pixels of height, a repaint starting over 44 below the top is clearly
        // apart from one starting at the top.
        ASSERT_GT(paragraph.height(), 3 * 22) << "the paragraph takes several lines";
        // A drag of 120 pixels along the first line, sent as press, move and release; the move
        // carries the held left button, without which it would be a hover.
        if (row.select) {
            const QPoint at = paragraph.topLeft() + QPoint(4, 8);
            QMouseEvent press(QEvent::MouseButtonPress, at, view.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(&view, &press);
            const QPoint to = at + QPoint(120, 0);
            QMouseEvent move(QEvent::MouseMove, to, view.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&view, &move);
            QMouseEvent release(QEvent::MouseButtonRelease, to, view.mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QApplication::sendEvent(&view, &release);
            settle();
            ASSERT_FALSE(view.selectedText().isEmpty());
        }
        // Made after the selection has settled, so only the growth is recorded.
        PaintedArea area(view);
        view.setText(row.before + row.added, true);
        settle();
        ASSERT_FALSE(area.painted.isEmpty());
        const int top = area.painted.boundingRect().top();
        if (row.fromLastLine)
            EXPECT_GT(top, paragraph.top() + 2 * 22);
        else
            EXPECT_LE(top, paragraph.top());
        EXPECT_EQ(onScreen(view), view.grab().toImage().convertToFormat(QImage::Format_RGB32));
    }
}

}  // namespace
