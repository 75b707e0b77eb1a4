/*
 * Drives the reply view, its text layouts, code cards and table grid as live widgets, and checks
 * geometry, selected text, opened links and painted pixels. Most tests build a view at a fixed
 * width, give it the height it asks for, then change its text or send it mouse and wheel events.
 * Streaming is imitated by setting longer and longer texts, and the result is compared with a view
 * built from the whole text at once. How much work was saved is measured by differences of a
 * layout counter and by comparing addresses of text layouts. Expected numbers are pixels, so they
 * depend on the width a view was given.
 */
#include "ui/reply/ReplyCodeArea.h"
#include "ui/reply/ReplyCodeCard.h"
#include "ui/reply/ReplyTableGrid.h"
#include "ui/reply/ReplyTextLayout.h"
#include "ui/reply/ResponseText.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// Delivers the event synchronously, so a handler's effects can be checked on the next line.
// `buttons` is the state after the event: a press passes LeftButton, its release NoButton.
void mouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    // Qt reports a move with no causing button even while one is held; the held one is seen in
    // `buttons` alone.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, w.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

void click(QWidget& w, QPoint at)
{
    mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// Two moves go between press and release, so the selection is extended step by step: from (0, 2)
// to (40, 2) the pointer stops at (20, 2) first. The release comes at the end point, not at the
// press.
void drag(QWidget& w, QPoint from, QPoint to)
{
    mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(w, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    mouse(w, QEvent::MouseMove, to, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// The text is set before the height is asked, since the height depends on it, and the view is
// resized to exactly that height, so that every block lies inside the widget and can be hit or
// painted. A test that changes the text later must resize the view itself if it compares sizes or
// pictures.
struct Sized {
    explicit Sized(const QString& text, bool streaming = false, int width = 500, ReplyAppearance look = {})
        : view(look)
    {
        view.setText(text, streaming);
        view.resize(width, view.heightForWidth(width));
    }
    ResponseText view;
};

TEST(ResponseText, TextPlacementOfBlocks)
{
    const struct {
        const char* name;
        const char* text;
        qsizetype block;
        // For items this is the distance from the text of a depth-0 item, for the other kinds the
        // distance from the view's left edge. Each level adds 13 px, so depth 4 gives 4 * 13 = 52.
        int x;
    } rows[] = {
        {"paragraph at the edge", "段落", 0, 0},
        {"quote after its bar", "> 引用", 0, 9},
        {"item of depth 1", "  - 一", 0, 13},
        {"item of depth 4 (eight spaces or more)", "            - 一", 0, 52},
        {"heading", "## 标题", 0, 0},
    };
    // Items are placed relative to an item of depth 0, whose text follows
    // its marker box (at least 13 px, 6 px in) and 9 px of space.
    Sized item(QStringLiteral("- 一"));
    const int depth0 = item.view.blockTextRect(0).x();
    // A lower bound of 28 px, because the marker box grows with its marker and the marker's width
    // depends on the font.
    EXPECT_GE(depth0, 6 + 13 + 9);
    for (const auto& row : rows) {
        Sized s(QString::fromUtf8(row.text));
        const int base = s.view.blocks()[0].style.kind == ReplyBlock::Kind::item ? depth0 : 0;
        EXPECT_EQ(s.view.blockTextRect(row.block).x(), base + row.x) << row.name;
    }
    // A marker wider than 13 px pushes its text further in instead of being cut.
    Sized wide(QStringLiteral("100. 一"));
    EXPECT_GT(wide.view.blockTextRect(0).x(), depth0);
    Sized empty(QString{});
    // No blocks means no height at all, not one empty line.
    EXPECT_EQ(empty.view.heightForWidth(500), 0);
}

TEST(ResponseText, BlocksStackWithTheirGaps)
{
    Sized s(QStringLiteral("# 大标题\n正文\n\n---\n\n另一段"));
    ASSERT_EQ(s.view.blocks().size(), 4);
    for (qsizetype i = 1; i < 4; ++i) {
        const QRect before = s.view.blockRect(i - 1);
        const QRect rect = s.view.blockRect(i);
        // QRect::bottom() is the last row inside the rect (top + height - 1), so a block that
        // follows without a hole starts at bottom() + 1. Gaps belong to the block below them and
        // lie inside its rect.
        EXPECT_EQ(rect.top(), before.bottom() + 1) << i;
        // The text sits below the block's gap.
        if (s.view.blockText(i)) {
            EXPECT_EQ(s.view.blockTextRect(i).top(), rect.top() + int(s.view.blocks()[i].gap)) << i;
        }
    }
    // Block 2 is the `---` line. It has a fixed height of 23 px in all, not one taken from a text
    // layout.
    EXPECT_EQ(s.view.blockRect(2).height(), 10 + 13);
    // The view ends with its last block; nothing is added underneath.
    EXPECT_EQ(s.view.heightForWidth(500), s.view.blockRect(3).bottom() + 1);
    // Heading sizes 19, 17, 15, 15.
    EXPECT_EQ(QList<int>({ResponseText::headingSize(1), ResponseText::headingSize(2), ResponseText::headingSize(3),
                          ResponseText::headingSize(6)}),
              QList<int>({19, 17, 15, 15}));
}

TEST(ResponseText, StreamStepLaysOutOnlyItsTail)
{
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("第 %1 段，有一些文字 some words here.\n\n").arg(i);
    text += QStringLiteral("正在写的最后一段");
    Sized s(text, true);
    // The counter runs on over the view's life, so each check takes the difference from a value
    // read just before its step. Here the 41 blocks of the first text have already been laid out
    // by Sized.
    const qsizetype before = s.view.blockLayouts();
    const int height = s.view.heightForWidth(500);
    const ReplyTextLayout* first = s.view.blockText(0);
    s.view.setText(text + QStringLiteral("，继续写下去，").repeated(30), true);
    // Read before any height is asked, so the layout happens within setText, at the width in use.
    // The 40 finished paragraphs must not add to the count.
    EXPECT_EQ(s.view.blockLayouts() - before, 1);
    // The same address means the layout object was kept, not rebuilt with equal content.
    EXPECT_EQ(s.view.blockText(0), first);
    EXPECT_GT(s.view.heightForWidth(500), height);
    // A new paragraph: the tail again plus the new block.
    const qsizetype middle = s.view.blockLayouts();
    s.view.setText(s.view.text() + QStringLiteral("\n\n新段"), true);
    EXPECT_LE(s.view.blockLayouts() - middle, 2);
    // A width change lays out everything once.
    const qsizetype atWidth = s.view.blockLayouts();
    s.view.heightForWidth(300);
    // There are 42 blocks by now, and the new width costs 42 layouts. Asking again for 300 must
    // add none, which the repeated check below shows.
    EXPECT_EQ(s.view.blockLayouts() - atWidth, s.view.blocks().size());
    s.view.heightForWidth(300);
    EXPECT_EQ(s.view.blockLayouts() - atWidth, s.view.blocks().size());
}

// A table streamed in row by row takes its rows in place (its first cells
// keep their layouts) and at every step draws as the same text built whole,
// also where a grown row changes a column's width or stops being a row.
TEST(ResponseText, StreamedTableDrawsAsOneBuiltWhole)
{
    QString text = QStringLiteral("前言\n\n| 名称 | 值 |\n|:---|---:|\n");
    // Row 20 has a bold cell wider than those before it, so the first column must widen when
    // twenty rows already stand. Prefixes cut inside that row also show its bold text unfinished.
    for (int i = 0; i < 40; ++i)
        text += i == 20 ? QStringLiteral("| **一个很长很长的粗体名字，比别的都宽** | 20 |\n")
                        : QStringLiteral("| r%1 | %2 |\n").arg(i).arg(i * 7);
    text += QStringLiteral("1. 不是表格行\n");
    Sized streamed(QString(), true);
    const ReplyTextLayout* header = nullptr;
    int headerKept = 0;
    // Steps run from 1 to 10 characters, so the cuts fall at uneven places within the rows: `at`
    // goes 1, 3, 7, 15, 20, 30, 39, 46, 49, 55, 56 and then repeats the pattern 55 further on.
    for (qsizetype at = 1; at <= text.size(); at += 1 + at % 11) {
        const QString prefix = text.left(at);
        streamed.view.setText(prefix, true);
        streamed.view.resize(500, streamed.view.heightForWidth(500));
        // The paragraph is block 0, so the table can only be block 1. Until its delimiter line has
        // come in, block 1 may be missing or of another kind, which the next condition sorts out.
        const qsizetype table = streamed.view.blocks().size() > 1 ? 1 : -1;
        if (table > 0 && streamed.view.blocks()[table].style.kind == ReplyBlock::Kind::table) {
            // Compares with the layout seen at the previous step, since `header` is updated each
            // time. The first table step meets a null pointer and does not count as kept.
            headerKept += streamed.view.blockText(table) == header ? 1 : 0;
            header = streamed.view.blockText(table);
        }
        // Painting two views at each step would be slow, so a part of them is compared: out of the
        // ten cuts up to 55 those are 15, 20, 30 and 55.
        if (at % 5 != 0)
            continue;
        Sized whole(prefix, true);
        // The sizes are checked first because pictures of different sizes differ anyway. Both
        // checks stop the test, as each later step builds on the state of this one.
        ASSERT_EQ(streamed.view.size(), whole.view.size()) << at;
        ASSERT_EQ(streamed.view.grab().toImage(), whole.view.grab().toImage()) << at;
    }
    EXPECT_GT(headerKept, 20);
    Sized whole(text, true);
    streamed.view.setText(text, true);
    // Setting the text does not resize the widget, and grab() paints the widget's present size.
    streamed.view.resize(500, streamed.view.heightForWidth(500));
    EXPECT_EQ(streamed.view.grab().toImage(), whole.view.grab().toImage());
    // Compared with nothing selected and again with everything selected, so text pieces left over
    // from earlier steps would show up.
    EXPECT_EQ(streamed.view.selectedText(), whole.view.selectedText());
    streamed.view.selectAll();
    whole.view.selectAll();
    EXPECT_EQ(streamed.view.selectedText(), whole.view.selectedText());
}

// Past the rows a grid shows, more rows change nothing drawn but the note.
TEST(ResponseText, StreamedTablePastItsShownRowsIsCut)
{
    QString text = QStringLiteral("| a | b |\n|---|---|\n");
    // With two columns the shown cells make shownCells / 2 rows, and the header takes one of them.
    // A table filled exactly to this limit is not yet cut; one more row cuts it.
    const qsizetype shownRows = ReplyTableGrid::shownCells / 2 - 1;
    for (qsizetype i = 0; i < shownRows; ++i)
        text += QStringLiteral("| %1 | x |\n").arg(i);
    Sized streamed(text, true);
    EXPECT_FALSE(streamed.view.isCut());
    const ReplyTextLayout* first = streamed.view.blockText(0);
    streamed.view.setText(text + QStringLiteral("| more | y |\n"), true);
    EXPECT_TRUE(streamed.view.isCut());
    EXPECT_EQ(streamed.view.blockText(0), first);
    // The view hands back its full text, including the row it does not show, so the whole view is
    // built from the same source and must come to the same height with its note.
    Sized whole(streamed.view.text(), true);
    EXPECT_TRUE(whole.view.isCut());
    EXPECT_EQ(streamed.view.heightForWidth(500), whole.view.heightForWidth(500));
}

// sameTopAs gives the height in pixels of the upper part that both layouts draw alike, 0 when the
// first line already differs. Text, formatting, link and width all count: equal words in bold are
// not the same drawing.
TEST(ReplyTextLayout, SameTopAsStopsAtTheFirstLineThatDrawsDifferently)
{
    using InlineMarkdown::Run;
    const QString words = QStringLiteral("some words that wrap over several lines, 一些会换行的文字，").repeated(4);
    const QString more = QStringLiteral("and then some more");
    ReplyTextLayout::Style style;
    style.text = Qt::black;
    style.link = Qt::blue;
    const struct {
        const char* name;
        QList<Run> before;
        QList<Run> after;
        int afterWidth;
        bool kept;  // lines above the last one of before stay
    } rows[] = {
        {"grown at the end", {{words, 0, {}}}, {{words + more, 0, {}}}, 300, true},
        {"grown in a new run", {{words, 0, {}}}, {{words, 0, {}}, {more, InlineMarkdown::strong, {}}}, 300, true},
        {"same text, first run bold", {{words, 0, {}}}, {{words, InlineMarkdown::strong, {}}}, 300, false},
        {"same text, a link over it", {{words, 0, {}}}, {{words, 0, QStringLiteral("https://a.test")}}, 300, false},
        {"first line changed", {{words, 0, {}}}, {{QStringLiteral("X") + words.mid(1) + more, 0, {}}}, 300, false},
        {"another width", {{words, 0, {}}}, {{words + more, 0, {}}}, 280, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ReplyTextLayout before(row.before, style);
        ReplyTextLayout after(row.after, style);
        // Both layouts need their lines before they can be compared. The older one stays at 300,
        // so the 280 of the last row makes the widths differ.
        const int height = before.layout(300);
        after.layout(row.afterWidth);
        ASSERT_GT(height, 3 * 22);
        const int top = after.sameTopAs(before);
        if (row.kept) {
            // The last old line takes up the added words and so changes; the kept part must
            // therefore be more than nothing but less than the old height.
            EXPECT_GT(top, 22);
            EXPECT_LT(top, height);
        } else {
            EXPECT_EQ(top, 0);
        }
    }
}

TEST(ResponseText, HeightsAskedAtOtherWidthsAreKeptUntilTheContentChanges)
{
    QString text;
    for (int i = 0; i < 12; ++i)
        text += QStringLiteral("第 %1 段，有一些会折行的文字 some words that wrap at a narrow width.\n\n").arg(i);
    // A reference without any memory: a new view that has been asked for one width alone, so its
    // answer cannot come from an earlier text or width.
    auto freshHeight = [](const QString& shown, int width) {
        ResponseText fresh{ReplyAppearance{}};
        fresh.setText(shown, false);
        return fresh.heightForWidth(width);
    };
    Sized s(text);
    const int at300 = s.view.heightForWidth(300);
    const int at700 = s.view.heightForWidth(700);
    EXPECT_EQ(at300, freshHeight(text, 300));
    EXPECT_EQ(at700, freshHeight(text, 700));
    EXPECT_GT(at300, at700);
    // A layout pass going back and forth over the widths lays out nothing more.
    const qsizetype laid = s.view.blockLayouts();
    for (int width : {300, 700, 300, 700})
        s.view.heightForWidth(width);
    EXPECT_EQ(s.view.blockLayouts(), laid);

    // New text: the heights kept for the old one are not given again.
    const QString longer = text + QStringLiteral("再加一段很长的文字，").repeated(40);
    s.view.setText(longer, false);
    EXPECT_EQ(s.view.heightForWidth(300), freshHeight(longer, 300));
    EXPECT_EQ(s.view.heightForWidth(700), freshHeight(longer, 700));

    // A folded code card changes the height at every width.
    Sized coded(QStringLiteral("```py\n") + QStringLiteral("print(1)\n").repeated(20) + QStringLiteral("```\n\n之后"));
    const int open300 = coded.view.heightForWidth(300);
    ASSERT_TRUE(coded.view.codeCard(0));
    // Folding changes no text, yet the height kept for 300 is out of date afterwards. The view has
    // to drop it on the toggle as it does on new text.
    coded.view.codeCard(0)->toggleButton()->click();
    EXPECT_LT(coded.view.heightForWidth(300), open300);
}

TEST(ResponseText, ToggledCardMovesTheBlocksBelow)
{
    Sized s(QStringLiteral("```py\nprint(1)\nprint(2)\n```\n\n之后"));
    ReplyCodeCard* card = s.view.codeCard(0);
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->expanded());
    const int open = s.view.blockRect(1).top();
    EXPECT_EQ(card->geometry().bottom() + 1, open);
    card->toggleButton()->click();
    EXPECT_FALSE(card->expanded());
    EXPECT_EQ(card->height(), 36);
    // Nothing is asked or resized between the click and this check, so the toggle itself must have
    // moved the blocks. The folded card is 36 px high.
    EXPECT_EQ(s.view.blockRect(1).top(), card->geometry().bottom() + 1);
    EXPECT_LT(s.view.blockRect(1).top(), open);
}

// A card's height has to be known before the card exists, so the view reckons it from the source.
// If the two ever differed, the blocks below would jump when the card is made.
TEST(ResponseText, CardsAreMadeWhenShownAtTheHeightReckoned)
{
    QString text;
    // These differ in how lines are counted: empty source, `\r\n` as one break, a lone `\r`, blank
    // lines in a row, U+2028 within a line of text, and a break at the very end.
    const char* sources[] = {"a", "", "a\nb", "a\r\nb\rc", "a\n\n\nb\u2028c", "x\n"};
    for (const char* source : sources)
        text += QStringLiteral("段落\n\n```\n%1\n```\n\n").arg(QString::fromUtf8(source));
    for (bool streaming : {false, true}) {
        Sized s(text, streaming);
        EXPECT_TRUE(s.view.findChildren<ReplyCodeCard*>().isEmpty());
        for (qsizetype i = 0; i < s.view.blocks().size(); ++i) {
            if (s.view.blocks()[i].style.kind != ReplyBlock::Kind::code)
                continue;
            // Must be read before codeCard(), which makes the card if there is none yet;
            // afterwards the rect could already follow the real card.
            const QRect reckoned = s.view.blockRect(i);
            ReplyCodeCard* card = s.view.codeCard(i);
            ASSERT_TRUE(card);
            // A card made while streaming starts folded, one made for a finished reply starts
            // open, so both reckoned heights get checked.
            EXPECT_EQ(card->expanded(), !streaming);
            EXPECT_EQ(card->geometry().top(), reckoned.top() + int(s.view.blocks()[i].gap)) << i;
            EXPECT_EQ(card->geometry().bottom(), reckoned.bottom()) << i << " streaming " << streaming;
        }
    }
    // Painting makes the cards of the painted area only.
    QString tall;
    for (int i = 0; i < 30; ++i)
        tall += QStringLiteral("```\ncode %1\n```\n\n").arg(i);
    Sized shown(tall);
    shown.view.grab(QRect(0, 0, 500, 300));
    const qsizetype made = shown.view.findChildren<ReplyCodeCard*>().size();
    EXPECT_GT(made, 0);
    EXPECT_LT(made, 10);
}

// While a reply streams its code cards are drawn by the view, as the cards
// themselves draw; a card is made when the pointer reaches it (a press goes on
// to the button pressed) or when the stream ends in sight of it.
TEST(ResponseText, StreamingCardsAreDrawnUntilTouchedOrTheStreamEnds)
{
    const QString text = QStringLiteral("段落\n\n```py\nprint(1)\n```\n\n说明\n\n```\nx\n```\n\n后面\n\n```js\n");
    // isVisible() is true only if the parents are shown too, so the view must be shown before
    // counting. Cards that exist but are hidden are left out.
    auto shownCards = [](const ResponseText& view) {
        qsizetype shown = 0;
        for (const ReplyCodeCard* card : view.findChildren<ReplyCodeCard*>())
            shown += card->isVisible() ? 1 : 0;
        return shown;
    };
    // Filled in the first scope and used in the second, which works because the same text gives
    // the same block indexes.
    std::vector<qsizetype> codes;
    {
        Sized s(text, true);
        s.view.show();
        for (qsizetype i = 0; i < s.view.blocks().size(); ++i)
            if (s.view.blocks()[i].style.kind == ReplyBlock::Kind::code)
                codes.push_back(i);
        ASSERT_EQ(codes.size(), 3u);
        ASSERT_TRUE(s.view.blocks()[codes[2]].text.isEmpty());
        // Has to be taken before codeCard() is called for any block, while the view still paints
        // the cards itself.
        const QImage drawn = s.view.grab().toImage();
        EXPECT_EQ(shownCards(s.view), 0);
        // The cards made draw the same pixels, the empty one's copy button off.
        for (qsizetype i : codes)
            ASSERT_TRUE(s.view.codeCard(i));
        EXPECT_EQ(shownCards(s.view), 3);
        EXPECT_FALSE(s.view.codeCard(codes[2])->copyButton()->isEnabled());
        EXPECT_TRUE(s.view.grab().toImage() == drawn);
    }
    {
        // A press on a drawn card's toggle opens that card.
        Sized s(text, true);
        s.view.show();
        const QRect second = s.view.blockRect(codes[1]);
        // A streaming card is folded to 36 px, so 18 px above its bottom is the middle of its
        // header.
        const QPoint onToggle(30, second.bottom() - 18);
        click(s.view, onToggle);
        // Counted before the next line, because codeCard() would make a missing card and hide that
        // the press had not.
        EXPECT_EQ(shownCards(s.view), 1);
        EXPECT_TRUE(s.view.codeCard(codes[1])->expanded());
        // The pointer moving over another makes it, folded.
        mouse(s.view, QEvent::MouseMove, QPoint(200, s.view.blockRect(codes[0]).bottom() - 10), Qt::NoButton);
        EXPECT_EQ(shownCards(s.view), 2);
        // The stream's end makes the cards in sight, as they were.
        s.view.setText(text, false);
        // The text is the same, only the streaming flag changes. The card not yet made appears
        // now, and it is folded, although a card of a reply that never streamed starts open.
        EXPECT_EQ(shownCards(s.view), 3);
        EXPECT_FALSE(s.view.codeCard(codes[0])->expanded());
        EXPECT_FALSE(s.view.codeCard(codes[2])->expanded());
        // A press on text still selects.
        drag(s.view, QPoint(0, 2), QPoint(40, 2));
        EXPECT_FALSE(s.view.selectedText().isEmpty());
    }
}

TEST(ResponseText, SelectionRunsAcrossBlocks)
{
    Sized s(QStringLiteral("第一段 alpha\n\n- 第二项 beta\n\n| 列 |\n|--|\n| 格 |"));
    const QRect last = s.view.blockRect(2);
    drag(s.view, QPoint(0, 2), QPoint(s.view.width() - 1, last.bottom()));
    // Pieces are joined by one line break each, table cells included. The item's marker is drawn
    // but is not part of the text.
    EXPECT_EQ(s.view.selectedText(), "第一段 alpha\n第二项 beta\n列\n格");
    // A click clears it; select-all takes every piece.
    click(s.view, QPoint(1, 2));
    EXPECT_EQ(s.view.selectedText(), "");
    s.view.selectAll();
    EXPECT_EQ(s.view.selectedText(), "第一段 alpha\n第二项 beta\n列\n格");
    // A double click takes the word under the pointer.
    Sized words(QStringLiteral("alpha beta"));
    const QPoint onAlpha(4, words.view.blockTextRect(0).center().y());
    mouse(words.view, QEvent::MouseButtonPress, onAlpha, Qt::LeftButton);
    mouse(words.view, QEvent::MouseButtonRelease, onAlpha, Qt::NoButton);
    // Events sent by hand are not merged into a double click, so the full Qt sequence of press,
    // release, double click, release is written out.
    mouse(words.view, QEvent::MouseButtonDblClick, onAlpha, Qt::LeftButton);
    mouse(words.view, QEvent::MouseButtonRelease, onAlpha, Qt::NoButton);
    EXPECT_EQ(words.view.selectedText(), "alpha");
    // A stream step that replaces the selected blocks drops the selection.
    s.view.setText(QStringLiteral("别的"), true);
    EXPECT_EQ(s.view.selectedText(), "");
}

TEST(ResponseText, LinksOpenOnlyByAClickThroughTheOpener)
{
    QList<QUrl> opened;
    ReplyAppearance look;
    // Captures `opened` by reference; the list is declared before the view and so outlives it.
    look.openUrl = [&](const QUrl& url) { opened.append(url); };
    Sized s(QStringLiteral("请看 [这份文档](https://a.io/x) 以及后面的说明"), false, 500, look);
    const int y = s.view.blockTextRect(0).top() + 8;
    std::optional<QPoint> over;
    // Where the link starts depends on the font, so the pointer is moved along the line in steps
    // of 2 px until the hand cursor shows. Four more pixels keep the point clear of the link's
    // edge.
    for (int x = 0; x < 400 && !over; x += 2) {
        mouse(s.view, QEvent::MouseMove, QPoint(x, y), Qt::NoButton);
        if (s.view.cursor().shape() == Qt::PointingHandCursor)
            over = QPoint(x + 4, y);
    }
    ASSERT_TRUE(over);
    mouse(s.view, QEvent::MouseMove, QPoint(1, y), Qt::NoButton);
    EXPECT_EQ(s.view.cursor().shape(), Qt::IBeamCursor);
    click(s.view, QPoint(1, y));
    EXPECT_TRUE(opened.isEmpty());
    // Selecting by dragging from a link does not open it.
    drag(s.view, *over, *over + QPoint(80, 0));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(s.view.selectedText().isEmpty());
    click(s.view, *over);
    // One entry in all: neither the plain click nor the drag before it has added any.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl("https://a.io/x"));
}

TEST(ReplyCodeArea, SelectsAcrossLinesAndScrollsWideCode)
{
    ReplyCodeCard card("py", "first = 1\nsecond = 2\n" + QString(300, u'x'), true, ReplyAppearance{});
    card.resize(400, card.heightForWidth(400));
    card.show();
    ReplyCodeArea* area = card.codeArea();
    ASSERT_TRUE(area);
    EXPECT_EQ(area->lineCount(), 3);
    EXPECT_EQ(area->height(), ReplyCodeArea::heightForLines(3));
    // From the start of the first line into the second.
    drag(*area, QPoint(14, 12 + 2), QPoint(14 + 1, 12 + ReplyCodeArea::lineAdvance() + 2));
    EXPECT_TRUE(area->selectedText().startsWith("first = 1\n"));
    // The long line makes the area scroll sideways, within its padding.
    ASSERT_TRUE(area->scrollBar());
    EXPECT_FALSE(area->scrollBar()->isHidden());
    EXPECT_GT(area->scrollBar()->maximum(), 0);
    // The bar lies within the lowest 12 px, the bottom padding, so it covers no code and the area
    // needs no extra height for it.
    EXPECT_GE(area->scrollBar()->geometry().top(), area->height() - 12);
    ReplyCodeCard narrow("py", "a", true, ReplyAppearance{});
    narrow.resize(400, 100);
    narrow.show();
    EXPECT_LT(narrow.codeArea()->contentWidth(), 100);
    // Code that fits may have no bar at all or a hidden one; both are accepted.
    EXPECT_TRUE(!narrow.codeArea()->scrollBar() || narrow.codeArea()->scrollBar()->isHidden())
        << narrow.codeArea()->contentWidth() << " " << narrow.codeArea()->width();
}

TEST(ReplyTableGrid, ColumnWidthsBetweenTheBounds)
{
    const QString longCell = QStringLiteral("x").repeated(60);
    const struct {
        const char* name;
        QString markdown;
        QList<int> expected;  // -1: between 52 and 280, above 52
    } rows[] = {
        {"short cells keep the minimum", "| a | b |\n|--|--|\n| 1 | 2 |", {52, 52}},
        {"a long cell is capped", "| a | b |\n|--|--|\n| " + longCell + " | 2 |", {280, 52}},
        {"a medium header widens its column", "| 这是一个较长的表头 | b |\n|--|--|\n| 1 | 2 |", {-1, 52}},
    };
    for (const auto& row : rows) {
        const auto blocks = ReplyBlock::parse(row.markdown);
        ASSERT_EQ(blocks.size(), 1) << row.name;
        // Widths come from the parsed table alone, without a view. They stay within 52 to 280:
        // sixty letters would need more and are held at 280, single letters are raised to 52.
        const QList<int> widths = ReplyTableGrid::columnWidths(blocks[0].style.table);
        ASSERT_EQ(widths.size(), row.expected.size()) << row.name;
        for (qsizetype i = 0; i < widths.size(); ++i) {
            if (row.expected[i] < 0) {
                EXPECT_GT(widths[i], 52) << row.name;
                EXPECT_LT(widths[i], 280) << row.name;
            } else {
                EXPECT_EQ(widths[i], row.expected[i]) << row.name << " column " << i;
            }
        }
    }
    // The capped cell wraps: its row is taller than a one-line row.
    const auto shortTable = ReplyBlock::parse(QStringLiteral("| a |\n|--|\n| 1 |"))[0].style.table;
    const auto longTable = ReplyBlock::parse("| a |\n|--|\n| " + longCell + " |")[0].style.table;
    EXPECT_GT(ReplyTableGrid(longTable, {}).height(), ReplyTableGrid(shortTable, {}).height());
}

TEST(ResponseText, WideTableScrollsSidewaysOnly)
{
    const QString cell = QStringLiteral("x").repeated(60);
    QString table = QStringLiteral("| a | b | c | d |\n|--|--|--|--|\n");
    table += QStringLiteral("| %1 | %1 | %1 | %1 |").arg(cell);
    Sized s(table);
    const QPoint inside(100, s.view.blockRect(0).center().y());
    auto wheel = [&](QPoint delta) {
        // The pixel delta and the angle delta differ on purpose of telling them apart: -100 px
        // comes with an angle of -80, and the offset checked below is 100.
        QWheelEvent event(inside, s.view.mapToGlobal(inside), delta, delta * 8 / 10, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&s.view, &event);
        return event.isAccepted();
    };
    // An event left unaccepted can go on to the parent, so the vertical wheel still scrolls what
    // lies around the table.
    EXPECT_FALSE(wheel(QPoint(0, -40)));  // vertical: for the transcript
    EXPECT_EQ(s.view.tableOffset(0), 0);
    EXPECT_TRUE(wheel(QPoint(-100, 0)));
    EXPECT_EQ(s.view.tableOffset(0), 100);
    wheel(QPoint(-5000, 0));
    // Four capped columns and 2 px make 1122 px; less the 500 shown, the offset stops at 622
    // however far the wheel turns.
    EXPECT_EQ(s.view.tableOffset(0), 4 * 280 + 2 - 500);
}

}  // namespace
