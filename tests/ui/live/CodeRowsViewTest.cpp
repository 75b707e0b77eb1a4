/*
 * Drives the code rows of an OperationCodeViewer with mouse, key and context menu events and
 * checks the selected text and the clipboard. Shown puts a viewer in a real window, turns a row
 * and column into a pixel position and plays drags; new text reaches the rows through
 * setPreview(), followed by settle() so that pending work is done before anything is checked.
 * Selections are made either through events or directly with select(). The clipboard belongs to
 * the whole application and keeps its text between tests, so a check on it needs a known state
 * first.
 */
#include "ui/reply/OperationCodeViewer.h"
#include "ui/reply/ReplyCodeArea.h"
#include "ui/reply/ReplyTextLayout.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

OperationCodePreview written(const QString& code)
{
    return OperationCodePreview::makeWrite(QStringLiteral("app.js"), QStringLiteral("/srv/app.js"), code);
}

// processEvents() leaves objects given to deleteLater() alive here, because no event loop runs
// around the test; the second call deletes them.
void settle()
{
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A viewer and a second control in one shown window. The window owns both through its layout, so
// they go when Shown does.
struct Shown {
    QWidget window;
    // A plain pointer that is not cleared when a test deletes the viewer; view(), at() and drag()
    // must not be used after that.
    OperationCodeViewer* viewer;
    // Takes the focus away from the code in the test that needs it.
    QLineEdit* other;

    explicit Shown(const QString& code, bool live = false)
    {
        auto* column = new QVBoxLayout(&window);
        viewer = new OperationCodeViewer(written(code), live, ChatOperation::State::draft, ThinkingInk{},
                                         {.fillsPane = true});
        other = new QLineEdit;
        column->addWidget(viewer);
        column->addWidget(other);
        window.resize(520, 300);
        window.show();
        settle();
    }
    CodeRowsView* view() const { return viewer->codeView(); }
    // The middle of the left third of a character cell: the caret goes before it.
    QPoint at(qsizetype row, qsizetype column) const
    {
        // One advance serves for any column because the code font is monospaced: column 6 lies at
        // codeLeft() plus 6.2 advances, inside the seventh character and nearer its left edge.
        const qreal advance = QFontMetricsF(ReplyTextLayout::codeFont()).horizontalAdvance(u'x');
        return {int(view()->codeLeft() + advance * (column + 0.2)), view()->rowRect(row).center().y()};
    }
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mousePress(view(), Qt::LeftButton, modifiers, from);
        // A move changes no button but has the left one held, which is how a widget tells a drag
        // from a plain hover.
        QMouseEvent move(QEvent::MouseMove, to, view()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, modifiers);
        QApplication::sendEvent(view(), &move);
        QTest::mouseRelease(view(), Qt::LeftButton, modifiers, to);
    }
};

// A row's code is selected as a selectable label's text is: by dragging,
// a double click for a word, a third click or the select-all key for the
// line, within one row.
TEST(CodeRowsView, TheCodeOfARowIsSelectedByMouseAndKeyboard)
{
    // In the first row "beta" covers columns 6 to 10 and "gamma" 11 to 16. A drag from column 6
    // that ends on the next row at column 12 therefore gives "beta g": the row stays and only the
    // column counts.
    const QString code = QStringLiteral("alpha beta gamma\nsecond line here\n");
    const struct {
        const char* name;
        std::function<void(Shown&)> act;
        QString selected;
    } cases[] = {
        {"a drag selects the characters it passes", [](Shown& s) { s.drag(s.at(0, 6), s.at(0, 10)); }, "beta"},
        {"a backward drag too", [](Shown& s) { s.drag(s.at(0, 10), s.at(0, 6)); }, "beta"},
        {"a drag onto the next row stays in its row",
         [](Shown& s) { s.drag(s.at(0, 6), s.at(1, 12)); }, "beta g"},
        {"a double click takes a word", [](Shown& s) { QTest::mouseDClick(s.view(), Qt::LeftButton, {}, s.at(0, 12)); },
         "gamma"},
        {"select-all takes the clicked line",
         [](Shown& s) {
             // The click decides which row the key acts on; the first row must stay out of the
             // selection.
             QTest::mouseClick(s.view(), Qt::LeftButton, {}, s.at(1, 3));
             QTest::keyClick(s.view(), Qt::Key_A, Qt::ControlModifier);
         },
         "second line here"},
        {"shift extends the selection",
         [](Shown& s) {
             s.drag(s.at(1, 0), s.at(1, 6));
             // The drag began at column 0, and shift keeps that end: the selection grows from
             // "second" to "second line", columns 0 to 11.
             QTest::mouseClick(s.view(), Qt::LeftButton, Qt::ShiftModifier, s.at(1, 11));
         },
         "second line"},
        {"a click in the numbers clears it",
         [](Shown& s) {
             s.drag(s.at(0, 6), s.at(0, 10));
             // x = 4 lies left of codeLeft(), among the line numbers.
             QTest::mouseClick(s.view(), Qt::LeftButton, {}, QPoint(4, s.at(0, 0).y()));
         },
         ""},
        {"another control taking the focus clears it",
         [](Shown& s) {
             s.drag(s.at(0, 6), s.at(0, 10));
             s.other->setFocus(Qt::MouseFocusReason);
         },
         ""},
    };
    for (const auto& c : cases) {
        // A new window for each case, so no selection or focus carries over.
        Shown shown(code);
        c.act(shown);
        EXPECT_EQ(shown.view()->selectedText(), c.selected) << c.name;
    }
}

TEST(CodeRowsView, TheCopyKeyPutsTheSelectionOnTheClipboard)
{
    Shown shown(QStringLiteral("alpha beta gamma\n"));
    // A known text, so that a copy made without a selection would be noticed.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::mouseClick(shown.view(), Qt::LeftButton, {}, shown.at(0, 3));
    QTest::keyClick(shown.view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before") << "nothing selected, nothing copied";
    shown.drag(shown.at(0, 11), shown.at(0, 16));
    QTest::keyClick(shown.view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "gamma");
}

// While a file is written a selection stays as long as its row keeps its
// text, even when the row is coloured again.
TEST(CodeRowsView, ASelectionLastsWhileItsRowKeepsItsText)
{
    QString code;
    for (int i = 0; i < 12; ++i)
        code += QStringLiteral("let value%1 = %1;\n").arg(i);
    Shown shown(code + QStringLiteral("let par"), true);
    // The arguments are row, first column and length: 7 characters from column 4 of "let value11 =
    // 11;" are "value11".
    shown.view()->select(11, 4, 7);
    // Completes row 12, the one after the selected row, whose own text stays as it was.
    shown.viewer->setPreview(written(code + QStringLiteral("let partial = 1;\n")), true);
    settle();
    EXPECT_EQ(shown.view()->selectedText(), "value11");
    shown.viewer->setPreview(written(code + QStringLiteral("let partial = 1;\nlet")), true);
    settle();
    shown.view()->select(13, 0, 3);
    EXPECT_EQ(shown.view()->selectedText(), "let");
    // Row 13 grows from "let" to "let last = 2;". Its first three characters are the same, but the
    // row's text as a whole is not, so the selection goes.
    shown.viewer->setPreview(written(code + QStringLiteral("let partial = 1;\nlet last = 2;\n")), true);
    settle();
    EXPECT_EQ(shown.view()->selectedText(), "") << "the row it was in has other text now";
}

// The row menu is a popup owned by the view: the viewer may be rebuilt while
// it is open, and the menu then goes with it; its copy still works.
TEST(CodeRowsView, ItsMenuGoesWithTheViewAndCopiesTheRow)
{
    {
        Shown shown(QStringLiteral("let a = 1;\nlet b = 2;"));
        QPointer<OperationCodeViewer> viewer = shown.viewer;
        // Fires once events run, when the menu is already open. The viewer is also the timer's
        // context, so the call is dropped if the viewer is gone first.
        QTimer::singleShot(0, viewer, [viewer] { delete viewer.data(); });
        QContextMenuEvent press(QContextMenuEvent::Mouse, shown.at(1, 2), shown.view()->mapToGlobal(shown.at(1, 2)));
        QApplication::sendEvent(shown.view(), &press);
        settle();
        EXPECT_TRUE(viewer.isNull());
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
    Shown shown(QStringLiteral("let a = 1;\nlet b = 2;"));
    QContextMenuEvent press(QContextMenuEvent::Mouse, shown.at(1, 2), shown.view()->mapToGlobal(shown.at(1, 2)));
    // Returns with the menu still open, so the test can look it up and trigger its actions itself.
    QApplication::sendEvent(shown.view(), &press);
    auto* menu = shown.view()->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    ASSERT_GE(menu->actions().size(), 3);
    // The last action selects the clicked row and the first, used below, copies it; a change in
    // the menu's order has to be followed here.
    menu->actions().last()->trigger();
    menu->close();
    // Lets the closed menu be cleaned up before the next one opens, as findChild() gives back just
    // one menu.
    settle();
    EXPECT_EQ(shown.view()->selectedText(), QStringLiteral("let b = 2;"));
    QApplication::sendEvent(shown.view(), &press);
    menu = shown.view()->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    menu->actions().first()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("let b = 2;"));
}

}  // namespace

// A line longer than a code card shows, written live, shows its start and
// "…": the rows are as wide as that, and selecting the line, or past the
// "…", copies it whole.
TEST(CodeRowsView, AGiantLineShowsItsStartAndCopiesWhole)
{
    const QString giant(20'000, u'a');
    Shown shown(giant.left(10'000), true);
    // The giant line grows from 10,000 to 20,000 characters while live, so the cut has to hold for
    // an updated row as well as for a new one.
    shown.viewer->setPreview(written(giant + QStringLiteral("\nshort\n")), true);
    settle();
    const qreal advance = QFontMetricsF(ReplyTextLayout::codeFont()).horizontalAdvance(u'x');
    // The upper bound allows two more characters and 40 pixels beyond the longest shown line;
    // without the cut the row would be 20,000 characters wide.
    EXPECT_LE(shown.view()->width(), shown.view()->codeLeft() + int((ReplyCodeArea::longestShownLine + 2) * advance) + 40);
    EXPECT_GT(shown.view()->width(), shown.view()->codeLeft() + int(ReplyCodeArea::longestShownLine * advance));
    const struct {
        const char* name;
        std::function<void(Shown&)> act;
        QString selected;
    } cases[] = {
        {"select-all takes the whole line",
         [](Shown& s) {
             QTest::mouseClick(s.view(), Qt::LeftButton, {}, s.at(0, 3));
             QTest::keyClick(s.view(), Qt::Key_A, Qt::ControlModifier);
         },
         giant},
        {"a drag past the … goes to its end", [](Shown& s) { s.drag(s.at(0, 2), s.at(0, 5'000)); }, giant.mid(2)},
        {"a drag within its start", [](Shown& s) { s.drag(s.at(0, 2), s.at(0, 6)); }, QStringLiteral("aaaa")},
        {"the next row is whole", [](Shown& s) { s.drag(s.at(1, 0), s.at(1, 5)); }, QStringLiteral("short")},
    };
    for (const auto& c : cases) {
        // The cases share one window, because the line is costly to lay out again, so the
        // selection is emptied by hand. Column 5,000 is past the shown part and stands for the
        // line's real end: from column 2 that is 19,998 characters.
        shown.view()->select(0, 0, 0);
        c.act(shown);
        EXPECT_EQ(shown.view()->selectedText(), c.selected) << c.name;
    }
    // Copies "short", left selected by the last case, so the final check can't pass on an older
    // clipboard text.
    QTest::keyClick(shown.view(), Qt::Key_C, Qt::ControlModifier);
    shown.drag(shown.at(0, 0), shown.at(0, 5'000));
    QTest::keyClick(shown.view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), giant);
}
