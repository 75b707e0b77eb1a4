/*
 * Drives the widgets that show a code preview: the fold-out chip, alone and inside the live card,
 * and the code viewer as a filling pane, a line picker, a long scrolled list and a folded
 * snapshot. The tests build a widget from a preview, act on it with clicks, synthetic pointer
 * events or a newer preview, and read the result back through accessors. Many checks concern what
 * outlives an update: an open chip, an opened fold, a viewer that is hidden but kept. Widgets are
 * rebuilt while a test holds them, so released children are flushed by hand before the next
 * lookup.
 */
#include "base/Clock.h"
#include "ui/live/LiveCodeDisclosure.h"
#include "ui/live/LiveTurnProgressView.h"
#include "ui/reply/OperationCodeViewer.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Name and path are fixed, so two previews made here differ only in their code and the live card
// takes them for the same file.
OperationCodePreview written(const QString& code)
{
    return OperationCodePreview::makeWrite(QStringLiteral("main.py"), QStringLiteral("/srv/main.py"), code);
}

TEST(LiveCodeDisclosure, UnfoldsInlineOrOpensTheInspector)
{
    // With no callback given, a click unfolds the code in place. The viewer is built by that first
    // click; until then the accessor gives null.
    LiveCodeDisclosure folded(written("a = 1\n"), true, ThinkingInk{});
    EXPECT_FALSE(folded.expanded());
    EXPECT_FALSE(folded.viewer());
    folded.chip()->click();
    ASSERT_TRUE(folded.viewer());
    EXPECT_TRUE(folded.viewer()->isLiveStreaming());
    // The count is taken by value now, because the same viewer is updated in place below.
    const qsizetype rows = folded.viewer()->rows().size();
    // The unfolded code follows the growing file.
    folded.setPreview(written("a = 1\nb = 2\nc = 3\n"), true);
    EXPECT_GT(folded.viewer()->rows().size(), rows);
    // The text is the same as before and only the live flag changes, so the flag must reach the
    // viewer even when the code does not.
    folded.setPreview(written("a = 1\nb = 2\nc = 3\n"), false);
    EXPECT_FALSE(folded.viewer()->isLiveStreaming());
    // A second click hides the viewer and keeps it, so the pointer may still be followed after
    // folding.
    folded.chip()->click();
    EXPECT_FALSE(folded.expanded());
    EXPECT_TRUE(folded.viewer()->isHidden());

    QList<OperationCodePreview> opened;
    // With a callback the click goes to it with the preview, and the chip neither unfolds nor
    // builds a viewer.
    LiveCodeDisclosure withInspector(written("x\n"), true, ThinkingInk{},
                                     [&](const OperationCodePreview& p) { opened.append(p); });
    withInspector.chip()->click();
    EXPECT_FALSE(withInspector.expanded());
    EXPECT_FALSE(withInspector.viewer());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].fileName, "main.py");
}

TEST(LiveCodeDisclosure, StaysUnfoldedAcrossFramesOfTheLiveCard)
{
    // Declared before the card, so it is destroyed after it.
    ManualClock clock;
    LiveTurnProgressView card(ThinkingInk{});
    LiveTurnInput in;
    in.startDate = Timestamp::now();
    in.toolsAvailable = true;
    in.preparingProgress = ReplyProgress::preparing("write_text_file", 120);
    in.preparingCodePreview = written("a = 1\n");
    card.setInput(in);
    ASSERT_TRUE(card.liveCode());
    card.liveCode()->chip()->click();
    // The address is kept to prove that the next frame updates this very chip. A new chip would
    // start folded and lose what the user opened.
    LiveCodeDisclosure* chip = card.liveCode();
    in.preparingCodePreview = written("a = 1\nb = 2\n");
    card.setInput(in);
    EXPECT_EQ(card.liveCode(), chip);
    EXPECT_TRUE(chip->expanded());
    EXPECT_EQ(chip->preview().content, "a = 1\nb = 2\n");
    // Another file starts folded.
    in.preparingCodePreview = OperationCodePreview::makeWrite(QStringLiteral("b.py"), QStringLiteral("/srv/b.py"), "y\n");
    card.setInput(in);
    ASSERT_TRUE(card.liveCode());
    EXPECT_FALSE(card.liveCode()->expanded());
    // With neither progress nor a preview left in the input, the card drops its chip altogether.
    in.preparingProgress.reset();
    in.preparingCodePreview.reset();
    card.setInput(in);
    EXPECT_FALSE(card.liveCode());
}

}  // namespace

#include <QApplication>
#include <QEnterEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace {

using Picked = std::pair<qsizetype, QString>;

// The smallest edit with a kept, a removed and an added row: three rows as a diff, two as the
// plain new text.
OperationCodePreview oneLineEdit()
{
    return OperationCodePreview::makeEdit(QStringLiteral("a.py"), QStringLiteral("/srv/a.py"), "a\nb\n", "a\nc\n");
}

// The pointer moves over a row of the viewer, or leaves its rows.
void pointer(OperationCodeViewer& viewer, qsizetype row, bool enter)
{
    // Hovering is handled by the inner code view, so the events go there and not to the viewer.
    // sendEvent delivers at once and takes no ownership, which is why the events can live on the
    // stack.
    CodeRowsView* view = viewer.codeView();
    if (enter) {
        const QPointF at = view->rowRect(row).center();
        // No button is held, and Qt drops such a move for a widget without mouse tracking, so the
        // helper also depends on the code view having it on.
        QMouseEvent event(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    } else {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(view, &event);
    }
}

TEST(OperationCodeViewer, PaneModeFillsWithoutHeader)
{
    ThinkingInk light;
    ThinkingInk sage;
    sage.look.skin = SkinPalette::sage();
    ThinkingInk dark;
    dark.look.skin = SkinPalette::sage();
    dark.look.dark = true;
    // One row per background rule. Since the checks share a loop, the name is streamed into each
    // of them to tell which row failed.
    const struct {
        const char* name;
        ThinkingInk ink;
        QColor background;
    } rows[] = {
        {"light classic is white", light, QColor(Qt::white)},
        {"light with another skin takes its surface", sage, SkinPalette::sage().surface},
        {"dark is the fixed dark colour whatever the skin", dark, OperationCodeViewer::paneDark()},
    };
    for (const auto& row : rows) {
        OperationCodeViewer pane(oneLineEdit(), false, ChatOperation::State::applied, row.ink, {.fillsPane = true});
        EXPECT_FALSE(pane.copyButton()) << row.name;
        // QWIDGETSIZE_MAX is Qt's value for no upper limit, so a layout may stretch the pane. The
        // card further down has equal minimum and maximum heights and so cannot stretch.
        EXPECT_EQ(pane.area()->maximumHeight(), QWIDGETSIZE_MAX) << row.name;
        EXPECT_EQ(pane.paneBackground(), row.background) << row.name;
    }
    OperationCodeViewer card(oneLineEdit(), false, ChatOperation::State::applied, light);
    EXPECT_TRUE(card.copyButton());
    EXPECT_EQ(card.area()->maximumHeight(), card.area()->minimumHeight());

    // The full source even for an edit: one number column, no removed rows.
    OperationCodeViewer full(oneLineEdit(), false, std::nullopt, light, {.fillsPane = true, .showFullSource = true});
    EXPECT_FALSE(full.showsDiff());
    // Line b is gone, and c counts as context instead of added.
    ASSERT_EQ(full.rows().size(), 2);
    EXPECT_EQ(full.rows()[1].text, "c");
    EXPECT_EQ(full.rows()[1].kind, DiffLineKind::context);
}

TEST(OperationCodeViewer, LinesOfTheNewTextCanBePicked)
{
    // Declared before the viewer because the callback holds it by reference.
    QList<std::pair<qsizetype, QString>> picked;
    OperationCodeViewer::Options options;
    options.fillsPane = true;
    options.onSelectLine = [&](qsizetype line, const QString& text) { picked.append({line, text}); };
    OperationCodeViewer viewer(oneLineEdit(), false, ChatOperation::State::applied, ThinkingInk{}, options);
    viewer.resize(500, 300);
    ASSERT_EQ(viewer.rows().size(), 3);  // a, −b, +c
    ASSERT_TRUE(viewer.lineButton(0));
    // Buttons are asked for by row index from 0, while the tooltip counts lines from 1.
    EXPECT_EQ(viewer.lineButton(0)->toolTip(), "定点修改第 1 行");
    EXPECT_FALSE(viewer.lineButton(1));  // a removed line has no new number
    viewer.lineButton(2)->click();
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0], Picked(2, "c"));

    // Hovering a pickable line floats the pick button on it.
    pointer(viewer, 1, true);
    EXPECT_FALSE(viewer.hoveredRow());
    pointer(viewer, 2, true);
    ASSERT_TRUE(viewer.hoverButton());
    EXPECT_EQ(viewer.hoveredRow(), 2);
    // The button's geometry is in its parent's coordinates and the row's rectangle in those of the
    // code view, so the check needs the two to agree.
    EXPECT_TRUE(viewer.codeView()->rowRect(2).contains(viewer.hoverButton()->geometry().center()));
    // The viewer is never shown here, so isVisible() would be false whatever the button's state;
    // isHidden() looks at the button's own flag.
    EXPECT_FALSE(viewer.hoverButton()->isHidden());
    EXPECT_TRUE(viewer.hoverButton()->text().contains("定点修改"));
    viewer.hoverButton()->click();
    ASSERT_EQ(picked.size(), 2);
    EXPECT_EQ(picked[1], Picked(2, "c"));
    pointer(viewer, 2, false);
    EXPECT_FALSE(viewer.hoveredRow());
    EXPECT_TRUE(viewer.hoverButton()->isHidden());

    // Without a callback nothing can be picked or hovered.
    OperationCodeViewer plain(oneLineEdit(), false, std::nullopt, ThinkingInk{});
    EXPECT_FALSE(plain.lineButton(0));
    pointer(plain, 0, true);
    EXPECT_FALSE(plain.hoveredRow());
}

TEST(OperationCodeViewer, RowsAreMadeAsTheyComeIntoView)
{
    QStringList lines;
    for (int i = 1; i <= 2000; ++i)
        lines.append(QStringLiteral("let value%1 = %1").arg(i));
    OperationCodeViewer pane(written(lines.join(u'\n')), false, std::nullopt, ThinkingInk{}, {.fillsPane = true});
    pane.resize(600, 400);
    pane.show();
    const int count = int(pane.rows().size());  // a long preview is cut
    ASSERT_GT(count, 1000);
    // grab() paints at once, without an event loop, and painting is what makes the layouts.
    pane.grab();
    const qsizetype shown = pane.codeView()->layoutsMade();
    EXPECT_GT(shown, 0);
    // At 20 px a row, 400 px hold about 20 rows, so 40 leaves room for extra rows at the edges.
    EXPECT_LT(shown, 40) << "only the rows in view are laid out";
    QScrollBar* bar = pane.area()->verticalScrollBar();
    // Scroll range plus viewport is the full content height: 20 px for each row and a 6 px margin
    // above and below. The range thus covers rows that have not been laid out yet.
    EXPECT_EQ(bar->maximum() + pane.area()->viewport()->height(), 6 + count * 20 + 6);
    bar->setValue(bar->maximum());
    pane.grab();
    // The counter adds up over time: one screenful at the top and one at the end, with two rows to
    // spare.
    EXPECT_LT(pane.codeView()->layoutsMade(), 2 * shown + 2) << "the rows in between are never laid out";
    EXPECT_EQ(pane.codeView()->rowRect(count - 1),
              QRect(0, 6 + (count - 1) * 20, pane.area()->widget()->width(), 20));
}

TEST(OperationCodeViewer, OpenedFoldsLastUntilTheFileChanges)
{
    QStringList lines;
    for (int i = 1; i <= 30; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    // Old and new text are equal, so the snapshot is a single fold over all 30 lines.
    OperationCodePreview snapshot = OperationCodePreview::makeEdit(QStringLiteral("f.txt"), std::nullopt,
                                                                   lines.join(u'\n'), lines.join(u'\n'));
    snapshot.isFileSnapshot = true;
    OperationCodeViewer viewer(snapshot, true, std::nullopt, ThinkingInk{});
    ASSERT_EQ(viewer.rows().size(), 1);
    // Opened by its own button, which goes with the rows it rebuilds.
    auto* fold = viewer.findChild<QPushButton*>(QStringLiteral("ExpandCodeFold-0"));
    ASSERT_TRUE(fold);
    fold->click();
    // The caption stays above the opened lines: 1 + 30.
    EXPECT_EQ(viewer.rows().size(), 31);
    // Widgets released with deleteLater wait for an event loop, which this test does not run, so
    // their deletion is forced here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    viewer.setPreview(snapshot, false);  // only the live flag: folds stay open
    EXPECT_EQ(viewer.rows().size(), 31);
    OperationCodePreview next = snapshot;
    next.newText = *snapshot.newText + QStringLiteral("\nline 31");
    viewer.setPreview(next, false);
    // Had the fold stayed open, all 31 lines would show along with its caption. Fewer rows mean it
    // closed with the changed text.
    EXPECT_LT(viewer.rows().size(), 31);
}

// The rows are as wide as the lines shown: a long line folded away adds no width.
TEST(OperationCodeViewer, WidthFollowsTheLinesShown)
{
    QStringList lines;
    for (int i = 1; i <= 30; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    // The third line lies inside the fold and is far wider than anything else.
    lines[2] = QStringLiteral("x").repeated(3000);
    OperationCodePreview snapshot = OperationCodePreview::makeEdit(QStringLiteral("f.txt"), std::nullopt,
                                                                   lines.join(u'\n'), lines.join(u'\n'));
    snapshot.isFileSnapshot = true;
    OperationCodeViewer viewer(snapshot, true, std::nullopt, ThinkingInk{});
    // Looked up on each call, since opening a fold may replace the widget and leave a kept pointer
    // dangling.
    const auto bodyWidth = [&] { return viewer.findChild<QWidget*>(QStringLiteral("CodeRows"))->minimumWidth(); };
    ASSERT_EQ(viewer.rows().size(), 1);
    const int folded = bodyWidth();
    EXPECT_LT(folded, 1000);
    viewer.findChild<QPushButton*>(QStringLiteral("ExpandCodeFold-0"))->click();
    // Without this, findChild could still return a replaced widget that is waiting for its
    // deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_GT(bodyWidth(), folded + 1000) << "the opened long line widens the rows";
}

}  // namespace
