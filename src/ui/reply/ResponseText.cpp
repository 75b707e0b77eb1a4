/*
 * Shows a reply's text as a column of blocks and takes selection, copying, link clicks and
 * sideways table scrolling on them. setText matches the new blocks against the views already
 * there, keeps those it can, and builds the rest, each adding its text layouts to one flat list of
 * pieces. layoutFrom then stacks the views from a given one down, and placeCards moves the child
 * widgets to match. Painting and hit testing find a view by its height, then go through its
 * pieces. A long text in a visible window is laid out in turns, which share a budget of characters
 * and time until the timer calls continueLayout. A height query may leave the views stacked at
 * another width, so layOutAtWidth comes before any use of their places.
 */
#include "ui/reply/ResponseText.h"

#include "ui/reply/InlineMarkdown.h"
#include "ui/reply/ReplyCodeCard.h"
#include "ui/reply/ReplyCodeStamp.h"
#include "ui/reply/ReplyTableGrid.h"
#include "ui/reply/ReplyTextLayout.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <limits>

namespace {
// Counts, over all instances, the setText calls for a finished text that kept no view and so built
// every block.
qsizetype wholeTextsBuilt = 0;
}  // namespace

// A block with what shows it. Which of text, marker, table and card is set depends on the block's
// kind. Its pieces are the pieceCount entries of m_pieces from firstPiece; code blocks and rules
// have none.
struct ResponseText::View {
    ReplyBlock block;
    std::unique_ptr<ReplyTextLayout> text;    // paragraph, heading, item, quote
    std::unique_ptr<ReplyTextLayout> marker;  // item
    std::unique_ptr<ReplyTableGrid> table;
    ReplyCodeCard* card = nullptr;  // made when first shown or asked for
    bool cardExpanded = false;      // until then
    qsizetype firstPiece = 0;
    qsizetype pieceCount = 0;
    int markerX = 0;
    int y = 0;
    int height = 0;
    // The width the block is laid out at, or -1 when it must be laid out again. layoutFrom skips a
    // view whose value equals the width wanted, so whatever changes a block's content resets this.
    int laidWidth = -1;
    // continueLayout compares it with the layout's present height to notice that painting has laid
    // out segments which were only estimated before.
    int textHeight = 0;  // of text when laid
    int offset = 0;  // a table's sideways scroll

    // The space above the block. It is part of height, so the content starts at y + gap().
    int gap() const { return int(block.gap); }
};

ResponseText::ResponseText(const ReplyAppearance& look, QWidget* parent) : QWidget(parent), m_look(look)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    // Blocks are anchored at the top: growing at the end exposes only the
    // new strip; a width change repaints everything (resizeEvent).
    setAttribute(Qt::WA_StaticContents);
    // Once the events waiting are handled.
    m_continue.setSingleShot(true);
    m_continue.setInterval(0);
    connect(&m_continue, &QTimer::timeout, this, &ResponseText::continueLayout);
}

// Defined here because View is complete only in this file, and a unique_ptr needs the whole type
// to delete it.
ResponseText::~ResponseText() = default;

// Levels below the second share 15, one pixel above the default text size of 14.
int ResponseText::headingSize(int level)
{
    return level == 1 ? 19 : level == 2 ? 17 : 15;
}

QWidget* ResponseText::blockWidget(qsizetype index) const
{
    return codeCard(index);
}

// Asking for a card makes it, hence the const_cast. The answer is null for an index out of range
// and for a block that is not code.
ReplyCodeCard* ResponseText::codeCard(qsizetype index) const
{
    if (index < 0 || index >= qsizetype(m_views.size()))
        return nullptr;
    return const_cast<ResponseText*>(this)->ensureCard(*m_views[size_t(index)]);
}

// Makes the card widget once and answers the same one afterwards; null for other kinds of block.
// Before the first layout the card gets no geometry here, since there is no place to give it yet.
ReplyCodeCard* ResponseText::ensureCard(View& v)
{
    if (v.card || v.block.style.kind != ReplyBlock::Kind::code)
        return v.card;
    v.card = new ReplyCodeCard(v.block.style.language, v.block.text, v.cardExpanded, m_look, this);
    // The card is known by its pointer, not its index: cardHeightChanged looks it up when the
    // signal comes.
    connect(v.card, &ReplyCodeCard::heightChanged, this, [this, card = v.card] { cardHeightChanged(card); });
    v.card->show();
    if (m_width >= 0) {
        v.card->setGeometry(0, v.y + v.gap(), m_width, v.height - v.gap());
        // The height was reckoned from the source; a card that differs
        // moves the blocks below it.
        if (v.card->heightForWidth(m_width) != v.height - v.gap())
            cardHeightChanged(v.card);
    }
    return v.card;
}

// Lays out at the widget's own width first, as the views may stand where a height query left them.
// The rectangle includes the gap above the block.
QRect ResponseText::blockRect(qsizetype index) const
{
    if (index < 0 || index >= qsizetype(m_views.size()))
        return {};
    const_cast<ResponseText*>(this)->layOutAtWidth();
    const View& v = *m_views[size_t(index)];
    return QRect(0, v.y, width(), v.height);
}

// The first piece stands for the block: the text itself, or a table's first cell. Blocks without
// pieces give null.
const ReplyTextLayout* ResponseText::blockText(qsizetype index) const
{
    if (index < 0 || index >= qsizetype(m_views.size()) || m_views[size_t(index)]->pieceCount == 0)
        return nullptr;
    return m_pieces[size_t(m_views[size_t(index)]->firstPiece)].text;
}

QRect ResponseText::blockTextRect(qsizetype index) const
{
    // This also rejects an index out of range, so m_views can be indexed below.
    if (!blockText(index))
        return {};
    const_cast<ResponseText*>(this)->layOutAtWidth();
    const Piece& piece = m_pieces[size_t(m_views[size_t(index)]->firstPiece)];
    return QRect(pieceOrigin(piece), QSize(piece.width, piece.text->height()));
}

int ResponseText::tableOffset(qsizetype index) const
{
    if (index < 0 || index >= qsizetype(m_views.size()))
        return 0;
    return m_views[size_t(index)]->offset;
}

// The start of the text, at most shownLimit code units. A line feed in the last tenth is preferred
// as the end: with a limit of 1000 and a line feed at 950, 951 units are kept. Otherwise the cut
// is at the limit, one unit earlier when it would split a surrogate pair.
QString ResponseText::shownPart(const QString& text)
{
    if (text.size() <= shownLimit)
        return text;
    qsizetype end = shownLimit;
    const qsizetype lineEnd = text.lastIndexOf(QLatin1Char('\n'), end - 1);
    if (lineEnd >= shownLimit - shownLimit / 10)
        end = lineEnd + 1;
    else if (text[end - 1].isHighSurrogate())
        --end;
    return text.left(end);
}

// The note exists exactly while something is cut, so the pointer also serves as the flag.
void ResponseText::setCut(bool cut)
{
    if (cut == (m_note != nullptr))
        return;
    if (!cut) {
        // The member is null before the label goes, so nothing run by its destruction can find it.
        delete std::exchange(m_note, nullptr);
        return;
    }
    m_note = new QLabel(cutNote, this);
    m_note->setObjectName(QStringLiteral("ResponseTextCutNote"));
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    QPalette palette = m_note->palette();
    palette.setColor(QPalette::WindowText, m_look.secondary());
    m_note->setPalette(palette);
    m_note->show();
}

qsizetype ResponseText::allWholeTexts()
{
    return wholeTextsBuilt;
}

// Works in a fixed order: match old views to the new blocks, drop the rest, build the missing
// ones, lay out, then repaint from the first place that looks different. A call with the same text
// and streaming state does nothing.
void ResponseText::setText(const QString& text, bool streaming)
{
    if (m_hasText && text == m_text && streaming == m_streaming)
        return;
    // The heights kept by width were those of the old text.
    m_heights.clear();
    m_hasText = true;
    const bool ended = m_streaming && !streaming;
    m_streaming = streaming;
    m_text = text;
    const QString shown = shownPart(text);
    const qsizetype first = m_stream.update(shown);
    const QList<ReplyBlock>& blocks = m_stream.blocks();
    // Views before keep survive; those from it on are built anew. dirty is the first view that
    // layoutFrom has to look at, and it may lie before keep.
    qsizetype keep = qMin(first, qsizetype(m_views.size()));
    qsizetype dirty = keep;
    std::vector<qsizetype> restamp;
    qsizetype grownTable = -1;
    // Blocks after the resume point that did not change keep their views;
    // a code card at the same place keeps its state and takes the new source.
    for (qsizetype i = keep; i < blocks.size() && i < qsizetype(m_views.size()); ++i) {
        View& view = *m_views[size_t(i)];
        if (view.block == blocks[i]) {
            keep = i + 1;
            continue;
        }
        if (view.block.style.kind == ReplyBlock::Kind::code && blocks[i].style == view.block.style
            && view.block.gap == blocks[i].gap) {
            // Remembered before the block is replaced, to tell whether the code has just gained or
            // lost its first text.
            const bool wasEmpty = view.block.text.isEmpty();
            view.block = blocks[i];
            view.laidWidth = -1;
            dirty = qMin(dirty, i);
            keep = i + 1;
            if (view.card) {
                // A height signal here would start a layout in the middle of the matching, with
                // some views still holding old blocks. layoutFrom asks the card for its height
                // below instead.
                view.card->blockSignals(true);
                view.card->setSource(blocks[i].text);
                view.card->blockSignals(false);
            } else if (wasEmpty != view.block.text.isEmpty()) {
                // A drawn card's copy button turns on with its first line.
                restamp.push_back(i);
            }
            continue;
        }
        // A table still open, the last block, takes its new rows in place.
        if (view.table && blocks[i].style.kind == ReplyBlock::Kind::table && i + 1 == qsizetype(m_views.size())
            && view.block.gap == blocks[i].gap && view.block.style.table.columns == blocks[i].style.table.columns
            && view.block.style.table.header == blocks[i].style.table.header) {
            view.block = blocks[i];
            keep = i + 1;
            const qsizetype row = view.table->extend(view.block.style.table);
            // A negative row means that no cell has to be replaced, so the pieces and the layout
            // stay.
            if (row < 0)
                continue;
            // Cells are numbered row by row, so a selection reaching into the changed rows is
            // dropped from their first cell. With the table's first piece at 10, three columns and
            // row 4, that is piece 22.
            m_selection.dropFrom(view.firstPiece + row * qsizetype(view.table->widths().size()));
            // The table is the last view, so its pieces end the list and cutting there takes no
            // other block's. All its cells are added again because a piece holds a copy of its
            // cell's origin and width.
            m_pieces.resize(size_t(view.firstPiece));
            view.pieceCount = 0;
            addTablePieces(view, i);
            view.laidWidth = -1;
            dirty = qMin(dirty, i);
            grownTable = i;
            continue;
        }
        // The first view that fits no case ends the matching; it and all after it are replaced.
        break;
    }
    dirty = qMin(dirty, keep);
    if (!streaming && keep == 0 && !blocks.isEmpty())
        ++wholeTextsBuilt;
    // The first block made anew, when it was text: a growing paragraph keeps
    // its earlier lines, which need no repaint.
    std::unique_ptr<View> previousTail;
    bool selected = false;
    if (keep < qsizetype(m_views.size())) {
        // Pieces lie in the order of the views, so everything from this index on belongs to views
        // about to go.
        const qsizetype pieces = m_views[size_t(keep)]->firstPiece;
        // Asked before dropFrom, which may empty the selection. A highlight that was on screen
        // rules out the narrow repaint at the end.
        selected = !m_selection.isEmpty();
        m_selection.dropFrom(pieces);
        m_pieces.resize(size_t(pieces));
        while (qsizetype(m_views.size()) > keep) {
            std::unique_ptr<View> gone = std::move(m_views.back());
            m_views.pop_back();
            // The view holds its card as a plain pointer, so the widget has to be deleted here.
            delete gone->card;
            if (qsizetype(m_views.size()) == keep && gone->text)
                previousTail = std::move(gone);
        }
    }
    // Where the kept views stood, to repaint from the first one that moved.
    std::vector<std::pair<int, int>> placed;
    for (qsizetype i = dirty; i < keep; ++i)
        placed.push_back({m_views[size_t(i)]->y, m_views[size_t(i)]->height});
    for (qsizetype i = keep; i < blocks.size(); ++i)
        build(i);
    // The note is settled before the layout, because layoutFrom adds its height to the total.
    bool tableCut = false;
    for (const auto& view : m_views)
        tableCut = tableCut || (view->table && view->table->isCut());
    setCut(shown.size() < text.size() || tableCut);
    // A paragraph grown at its end keeps the layouts of its earlier segments.
    if (previousTail && keep < qsizetype(m_views.size()) && m_views[size_t(keep)]->text
        && m_views[size_t(keep)]->block.style == previousTail->block.style)
        m_views[size_t(keep)]->text->keepSegmentsOf(*previousTail->text);
    // Until some width has been laid out there is nothing to place; the first height query or
    // resize does it.
    if (m_width >= 0) {
        layoutFrom(dirty, m_width, layoutBudget());
        placeCards(dirty);
        // At the stream's end the drawn cards in sight become cards; the
        // others are made when first painted.
        if (ended) {
            const QRect seen = visibleRegion().boundingRect();
            for (const auto& view : m_views)
                if (!view->card && view->block.style.kind == ReplyBlock::Kind::code
                    && QRect(0, view->y, m_width, view->height).intersects(seen))
                    ensureCard(*view);
        }
        // A drawn card is painted by this widget. When its view keeps its place, the repaint below
        // starts after it, so it needs an update of its own.
        for (qsizetype i : restamp) {
            const View& v = *m_views[size_t(i)];
            if (!v.card)
                update(QRect(0, v.y, width(), v.height));
        }
        // The same holds for a table that took new rows, whose place and height alone do not tell
        // that its cells changed.
        if (grownTable >= 0) {
            const View& v = *m_views[size_t(grownTable)];
            update(QRect(0, v.y, width(), v.height));
        }
    }
    updateGeometry();
    // Kept views in place draw as before: equal blocks, and code blocks,
    // whose cards repaint themselves.
    qsizetype changed = dirty;
    // Passes over the kept views that stand where they stood. placed starts at dirty, hence the
    // shifted index.
    while (changed < keep && m_width >= 0) {
        const View& v = *m_views[size_t(changed)];
        if (placed[size_t(changed - dirty)] != std::pair(v.y, v.height))
            break;
        ++changed;
    }
    // With every view unmoved this is the total height, and only a strip left below the content is
    // repainted.
    int top = changed < qsizetype(m_views.size()) ? m_views[size_t(changed)]->y : m_height;
    // A paragraph that grew in place is repainted from its first differing line: at y 200 with a
    // gap of 12 and 66 px drawn alike, from 278. This needs the same place, style and gap, and no
    // earlier selection, whose highlight would have to be cleared from the lines above.
    if (previousTail && !selected && changed == keep && changed < qsizetype(m_views.size()) && m_width >= 0) {
        const View& now = *m_views[size_t(changed)];
        const View& was = *previousTail;
        if (now.text && now.y == was.y && now.block.style == was.block.style && now.block.gap == was.block.gap
            && now.pieceCount == 1 && was.pieceCount == 1 && !now.marker == !was.marker)
            top += m_pieces[size_t(now.firstPiece)].at.y() + now.text->sameTopAs(*was.text);
    }
    if (top < height())
        update(QRect(0, top, width(), height() - top));
    continueLaterOn();
}

// Appends the view and its pieces at the end of both lists, so it must be called with rising
// indices, after the views from index on have been removed.
void ResponseText::build(qsizetype index)
{
    auto view = std::make_unique<View>();
    View& v = *view;
    v.block = m_stream.blocks()[index];
    v.firstPiece = qsizetype(m_pieces.size());
    ReplyTextLayout::Style style;
    style.text = m_look.primary();
    style.link = m_look.link();
    style.codeBackground = m_look.codeBackground();
    // A piece only borrows its layout. The view owns it through a unique_ptr, so the address holds
    // when the view moves into m_views. The width stays 0 until layoutBlock sets it.
    auto addPiece = [&](ReplyTextLayout* text, QPoint at) {
        m_pieces.push_back(Piece{text, at, index, 0});
        ++v.pieceCount;
    };
    const int gap = v.gap();
    switch (v.block.style.kind) {
    case ReplyBlock::Kind::heading:
        style.size = headingSize(v.block.style.level);
        style.heading = true;
        [[fallthrough]];
    case ReplyBlock::Kind::paragraph:
        v.text = std::make_unique<ReplyTextLayout>(InlineMarkdown::parse(v.block.text), style);
        addPiece(v.text.get(), QPoint(0, gap));
        break;
    case ReplyBlock::Kind::item: {
        v.marker = std::make_unique<ReplyTextLayout>(QList<InlineMarkdown::Run>{{v.block.style.marker, 0, {}}}, style);
        // The marker is set flush right in a column at least 13 wide. At depth 1 a marker 7 wide
        // gives an indent of 19, the marker at 25 and the text at 41; a marker 20 wide widens the
        // column, so it stands at 19 and the text at 48.
        const int indent = 6 + 13 * v.block.style.depth;
        const int markerWidth = qMax(13, v.marker->idealWidth());
        v.markerX = indent + markerWidth - v.marker->idealWidth();
        v.text = std::make_unique<ReplyTextLayout>(InlineMarkdown::parse(v.block.text), style);
        addPiece(v.text.get(), QPoint(indent + markerWidth + 9, gap));
        break;
    }
    case ReplyBlock::Kind::quote:
        v.text = std::make_unique<ReplyTextLayout>(InlineMarkdown::parse(v.block.text), style);
        addPiece(v.text.get(), QPoint(9, gap));
        break;
    case ReplyBlock::Kind::table:
        v.table = std::make_unique<ReplyTableGrid>(v.block.style.table, m_look);
        addTablePieces(v, index);
        break;
    // Code first built from a finished text starts expanded. Built while streaming it starts
    // collapsed, and a view kept at the stream's end stays so.
    case ReplyBlock::Kind::code:
        // The card widget waits until it is first painted or asked for.
        v.cardExpanded = !m_streaming;
        break;
    case ReplyBlock::Kind::rule:
        break;
    }
    m_views.push_back(std::move(view));
}

// Adds the cells row by row; with three columns, cell 7 takes the width of column 1. The widths
// come from the table, not the view, so a narrow view scrolls a table rather than wrapping it
// further.
void ResponseText::addTablePieces(View& v, qsizetype index)
{
    for (qsizetype c = 0; c < v.table->cellCount(); ++c) {
        m_pieces.push_back(Piece{&v.table->cell(c), v.table->cellOrigin(c) + QPoint(0, v.gap()), index,
                                 v.table->widths()[c % v.table->widths().size()] - 20});
        ++v.pieceCount;
    }
}

// Stacks the views from first down at the width. Those already laid out at it are only moved,
// which keeps a change near the end cheap. The views above must be placed already. m_width becomes
// the width given, even when a height query asks for one the widget does not have.
void ResponseText::layoutFrom(qsizetype first, int width, int budget)
{
    const int given = budget;
    m_width = width;
    int y = 0;
    // first may equal the number of views: nothing is stacked then, but the total height and the
    // note's place are still reckoned. Anything beyond that starts again from the top.
    if (first > 0 && first <= qsizetype(m_views.size())) {
        const View& before = *m_views[size_t(first - 1)];
        y = before.y + before.height;
    } else {
        first = 0;
    }
    // The largest int stands for a layout without limits, which gets no deadline either.
    const QDeadlineTimer deadline = budget == std::numeric_limits<int>::max() ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                                              : turnDeadline();
    for (size_t i = size_t(first); i < m_views.size(); ++i) {
        View& v = *m_views[i];
        if (v.laidWidth != width)
            layoutBlock(v, width, budget, deadline);
        v.y = y;
        y += v.height;
    }
    // What this pass used counts against the turn: 40000 given and 15000 left adds 25000. An
    // unlimited pass is not counted.
    if (given != std::numeric_limits<int>::max())
        m_spent += given - budget;
    m_height = y;
    if (m_note) {
        m_noteTop = y + 10;
        m_height = m_noteTop + m_note->heightForWidth(qMax(1, width));
    }
}

// Sets the view's height, gap included, and takes the characters laid out from the budget, which
// the blocks of a pass share.
void ResponseText::layoutBlock(View& v, int width, int& budget, QDeadlineTimer deadline)
{
    ++m_blockLayouts;
    v.laidWidth = width;
    int h = 0;
    if (v.text) {
        Piece& piece = m_pieces[size_t(v.firstPiece)];
        // At least 1, because a ReplyTextLayout takes a width of 0 or less to mean no wrapping.
        piece.width = qMax(1, width - piece.at.x());
        h = v.text->layoutSome(piece.width, budget, deadline);
        v.textHeight = h;
        // Laid out in part: the next layout at the width goes on with it.
        if (!v.text->whole())
            v.laidWidth = -1;
        // An item is at least as tall as its marker, which is laid out at width 0 to stay
        // unwrapped.
        if (v.marker)
            h = qMax(h, v.marker->layout(0));
    } else if (v.table) {
        h = v.table->height();
        // A wider view leaves less to scroll. A table 500 wide scrolled by 200 in a view of 300
        // goes back to 50 when the view grows to 450.
        v.offset = qBound(0, v.offset, qMax(0, v.table->width() - width));
    } else if (v.card) {
        h = v.card->heightForWidth(width);
    } else if (v.block.style.kind == ReplyBlock::Kind::code) {
        // Without a widget the height is reckoned from the source and the expanded state;
        // ensureCard checks it once there is a card.
        h = ReplyCodeCard::heightFor(v.block.text, v.cardExpanded);
    } else if (v.block.style.kind == ReplyBlock::Kind::rule) {
        h = 13;
    }
    v.height = v.gap() + h;
}

// layoutFrom changes only the views' numbers; this moves the widgets to them. A height query
// leaves it out, so cards do not jump to a width that was merely asked about.
void ResponseText::placeCards(qsizetype from)
{
    if (m_note)
        m_note->setGeometry(0, m_noteTop, qMax(0, m_width), m_height - m_noteTop);
    for (size_t i = size_t(qMax<qsizetype>(0, from)); i < m_views.size(); ++i) {
        const View& view = *m_views[i];
        if (view.card)
            view.card->setGeometry(0, view.y + view.gap(), qMax(0, m_width), view.height - view.gap());
    }
}

// Only this card's block is laid out again; those below just move. The heights kept for other
// widths go too, as the card is part of each of them.
void ResponseText::cardHeightChanged(ReplyCodeCard* card)
{
    for (size_t i = 0; i < m_views.size(); ++i) {
        if (m_views[i]->card != card)
            continue;
        m_views[i]->laidWidth = -1;
        m_heights.clear();
        if (m_width >= 0) {
            layoutFrom(qsizetype(i), m_width, layoutBudget());
            placeCards(qsizetype(i));
        }
        updateGeometry();
        update();
        return;
    }
}

int ResponseText::heightForWidth(int width) const
{
    if (width == m_width)
        return m_height;
    // A layout pass asks at several widths in turn; each answer is a whole
    // text layout, so the answers stay until the content changes.
    for (const auto& [laid, height] : m_heights)
        if (laid == width)
            return height;
    // This leaves the views stacked at the width asked about. resizeEvent or layOutAtWidth brings
    // them back to the widget's own.
    const_cast<ResponseText*>(this)->layoutFrom(0, width, probeBudget());
    // Four widths are kept, and the oldest makes room for a new one.
    if (m_heights.size() == 4)
        m_heights.erase(m_heights.begin());
    m_heights.push_back({width, m_height});
    return m_height;
}

QSize ResponseText::sizeHint() const
{
    // Before any layout a width of 320 is assumed.
    const int w = m_width > 0 ? m_width : 320;
    return QSize(w, heightForWidth(w));
}

QSize ResponseText::minimumSizeHint() const
{
    return QSize(0, 0);
}

void ResponseText::resizeEvent(QResizeEvent* event)
{
    // Also taken at an unchanged width while some text is laid out only in part, to go on with it.
    if (width() != m_width || !laidWhole())
        layoutFrom(0, width(), layoutBudget());
    if (event->oldSize().width() != width())
        update();
    placeCards();
    continueLaterOn();
}

// Only block texts can be laid out in part; the other kinds get their height in one go.
bool ResponseText::laidWhole() const
{
    for (const auto& view : m_views)
        if (view->text && !view->text->whole())
            return false;
    return true;
}

// Starts the timer also when all is laid out but the turn has used budget or time, because
// continueLayout is what resets both.
void ResponseText::continueLaterOn()
{
    // Not before the view is shown at a width of its own.
    if (m_continue.isActive() || m_width < 0 || !isVisible() || (laidWhole() && m_spent == 0 && !m_turn.isValid()))
        return;
    m_continue.start();
}

void ResponseText::continueLayout()
{
    // The event loop came round: a new turn's budget.
    m_spent = 0;
    m_turn.invalidate();
    // A hidden view stops here; the next paint goes through layOutAtWidth, which starts the timer
    // again.
    if (!isVisible())
        return;
    if (width() != m_width) {
        layoutFrom(0, width(), layoutBudget());
        placeCards();
        update();
        continueLaterOn();
        return;
    }
    // Views laid out in part, or grown by what a paint laid, move those below.
    qsizetype first = -1;
    for (size_t i = 0; i < m_views.size() && first < 0; ++i) {
        View& v = *m_views[i];
        // Either the text is unfinished, or painting replaced estimates with real heights.
        // Resetting laidWidth keeps layoutFrom from skipping the view.
        if (v.text && (v.laidWidth != m_width || v.text->height() != v.textHeight)) {
            v.laidWidth = -1;
            first = qsizetype(i);
        }
    }
    // Further down only changed heights need marking: a text laid out in part has laidWidth -1
    // already.
    for (size_t i = size_t(qMax<qsizetype>(first, 0)); first >= 0 && i < m_views.size(); ++i)
        if (m_views[i]->text && m_views[i]->text->height() != m_views[i]->textHeight)
            m_views[i]->laidWidth = -1;
    if (first < 0)
        return;
    const int was = m_height;
    const int top = m_views[size_t(first)]->y;
    layoutFrom(first, m_width, layoutBudget());
    placeCards(first);
    if (m_height != was) {
        m_heights.clear();
        updateGeometry();
    }
    // Covers the taller of the two heights, so that a shrunken text leaves nothing behind: from
    // 300 with 1000 before and 900 now, 700 rows are repainted.
    update(QRect(0, top, width(), qMax(m_height, was) - top));
    continueLaterOn();
}

// A binary search for the first view whose bottom lies below y, so the views must be stacked. A
// gap counts to the block under it, a negative y gives the first view, and a y below all gives the
// number of views.
qsizetype ResponseText::viewAt(int y) const
{
    const auto it = std::upper_bound(m_views.begin(), m_views.end(), y,
                                     [](int value, const auto& view) { return value < view->y + view->height; });
    return qsizetype(it - m_views.begin());
}

// From the piece's place in its block to the widget's coordinates. piece.at has the gap in it
// already; offset is 0 except for a scrolled table.
QPoint ResponseText::pieceOrigin(const Piece& piece) const
{
    const View& v = *m_views[size_t(piece.view)];
    return QPoint(piece.at.x() - v.offset, v.y + piece.at.y());
}

void ResponseText::layOutAtWidth()
{
    // A layout pass may have laid the text out at another width it asked about.
    if (width() != m_width) {
        layoutFrom(0, width(), layoutBudget());
        placeCards();
    }
    continueLaterOn();
}

bool ResponseText::laidInParts() const
{
    // Out of a shown window nothing waits for the layout.
    return m_stream.text().size() > layoutBudgetLength && window()->isVisible();
}

// What the passes of this turn have left over. At 0, texts not laid out yet are only estimated.
int ResponseText::layoutBudget() const
{
    return laidInParts() ? qMax(0, layoutBudgetLength - m_spent) : std::numeric_limits<int>::max();
}

QDeadlineTimer ResponseText::turnDeadline() const
{
    if (!laidInParts())
        return QDeadlineTimer(QDeadlineTimer::Forever);
    // The first limited pass of a turn starts the clock, and later ones, paints among them, get
    // only the time remaining. continueLayout stops it for the next turn.
    if (!m_turn.isValid())
        m_turn.start();
    return QDeadlineTimer(qMax<qint64>(0, layoutTurnMs - m_turn.elapsed()));
}

int ResponseText::probeBudget() const
{
    // A long text is only estimated at a width asked about.
    return laidInParts() ? 0 : std::numeric_limits<int>::max();
}

void ResponseText::paintEvent(QPaintEvent* event)
{
    // Has to come before viewAt, which relies on the views' places at this width.
    layOutAtWidth();
    QPainter painter(this);
    const QRect area = event->rect();
    const QColor selection = SkinPalette::withAlpha(m_look.link(), 0.28);
    for (size_t i = size_t(viewAt(area.top())); i < m_views.size(); ++i) {
        const View& v = *m_views[i];
        if (v.y > area.bottom())
            break;
        const int top = v.y + v.gap();
        if (v.block.style.kind == ReplyBlock::Kind::code && !v.card) {
            if (m_streaming) {
                // One stamp draws all the cards that have no widget yet, and is made when the
                // first is painted.
                if (!m_stamp)
                    m_stamp = std::make_unique<ReplyCodeStamp>(m_look, this);
                m_stamp->paint(painter, QPoint(0, top), qMax(0, m_width), v.block.style.language, v.block.text);
                continue;
            }
            ensureCard(const_cast<View&>(v));
        }
        switch (v.block.style.kind) {
        case ReplyBlock::Kind::rule:
            painter.fillRect(QRect(0, top + 6, width(), 1), SkinPalette::withAlpha(m_look.primary(), 0.12));
            break;
        case ReplyBlock::Kind::quote:
            painter.fillRect(QRect(0, top, 2, v.height - v.gap()), m_look.skin.line);
            break;
        case ReplyBlock::Kind::item:
            v.marker->draw(&painter, QPointF(v.markerX, top));
            break;
        case ReplyBlock::Kind::table:
            // The clip holds for the cells drawn below as well, so the state is restored only
            // after the pieces.
            painter.save();
            painter.setClipRect(QRect(0, top, width(), v.table->height()));
            v.table->drawChrome(&painter, QPoint(-v.offset, top));
            break;
        default:
            break;
        }
        // What of a long paragraph is in view is laid out now; what moved
        // below it is placed again in a later turn.
        if (v.text && !v.text->whole()) {
            // layOutWithin counts from the top of the text, so the painted area is moved by the
            // piece's origin.
            const int pieceTop = pieceOrigin(m_pieces[size_t(v.firstPiece)]).y();
            if (v.text->layOutWithin(area.top() - pieceTop, area.bottom() - pieceTop, turnDeadline()))
                continueLaterOn();
        }
        for (qsizetype p = v.firstPiece; p < v.firstPiece + v.pieceCount; ++p) {
            const Piece& piece = m_pieces[size_t(p)];
            const auto range = m_selection.range(p, int(piece.text->text().size()));
            piece.text->draw(&painter, pieceOrigin(piece), range ? range->first : -1, range ? range->second : -1,
                             selection, area);
        }
        if (v.table)
            painter.restore();
    }
}

// Always finds a position when there is any text: a point outside snaps to the nearest piece, and
// one below everything belongs to the last view. A drag can so go on past the text.
std::optional<TextSelection::Position> ResponseText::positionAt(const QPoint& point) const
{
    if (m_pieces.empty())
        return std::nullopt;
    const qsizetype index = qMin(viewAt(point.y()), qsizetype(m_views.size()) - 1);
    const View& v = *m_views[size_t(index)];
    if (v.pieceCount == 0) {
        // Between text pieces: the start of the next one, else the end of the last.
        for (size_t j = size_t(index); j < m_views.size(); ++j) {
            if (m_views[j]->pieceCount > 0)
                return TextSelection::Position{m_views[j]->firstPiece, 0};
        }
        return TextSelection::Position{qsizetype(m_pieces.size()) - 1, int(m_pieces.back().text->text().size())};
    }
    qsizetype best = v.firstPiece;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (qsizetype p = v.firstPiece; p < v.firstPiece + v.pieceCount; ++p) {
        const Piece& piece = m_pieces[size_t(p)];
        const QRect r(pieceOrigin(piece), QSize(piece.width, piece.text->height()));
        const qint64 dx = qMax(0, qMax(r.left() - point.x(), point.x() - r.right()));
        const qint64 dy = qMax(0, qMax(r.top() - point.y(), point.y() - r.bottom()));
        // Height counts before sideways distance: a cell 300 px aside in the pointer's row scores
        // 300, one straight above but 1 px away scores 100000. The product is taken in 64 bits
        // because a tall text would overflow an int.
        const qint64 distance = dy * 100000 + dx;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = p;
        }
    }
    const Piece& piece = m_pieces[size_t(best)];
    return TextSelection::Position{best, piece.text->positionAt(point - pieceOrigin(piece))};
}

// Unlike positionAt this does not snap: the point must lie in a piece, and the layout then checks
// the link's glyphs.
std::optional<QString> ResponseText::linkAt(const QPoint& point) const
{
    const qsizetype index = viewAt(point.y());
    if (index >= qsizetype(m_views.size()) || point.x() < 0 || point.x() >= width())
        return std::nullopt;
    const View& v = *m_views[size_t(index)];
    for (qsizetype p = v.firstPiece; p < v.firstPiece + v.pieceCount; ++p) {
        const Piece& piece = m_pieces[size_t(p)];
        const QPoint origin = pieceOrigin(piece);
        if (QRect(origin, QSize(piece.width, piece.text->height())).contains(point))
            return piece.text->linkAt(point - origin);
    }
    return std::nullopt;
}

// The code block under the point that still has no widget. The gap above it does not count, as
// nothing of the card is drawn there.
ResponseText::View* ResponseText::stampedAt(const QPoint& point)
{
    const qsizetype index = viewAt(point.y());
    if (index >= qsizetype(m_views.size()))
        return nullptr;
    View& v = *m_views[size_t(index)];
    if (v.card || v.block.style.kind != ReplyBlock::Kind::code || point.y() < v.y + v.gap())
        return nullptr;
    return &v;
}

// A press on a drawn card makes the card and goes on to the part pressed,
// as do the moves and the release that follow it.
bool ResponseText::forward(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->type() == QEvent::MouseButtonPress) {
        View* v = stampedAt(point);
        if (!v)
            return false;
        ensureCard(*v);
        // The new card has its geometry by now, so childAt finds the innermost widget under the
        // pointer.
        QWidget* part = childAt(point);
        if (!part || part == this)
            return false;
        m_forwardTo = part;
    }
    // The press was delivered to this widget, so the toolkit sends the moves and the release here
    // too. The part noted at the press gets them until the release.
    if (!m_forwardTo)
        return false;
    // A copy, because a release clears the member before the event is sent on.
    QPointer<QWidget> to = m_forwardTo;
    if (event->type() == QEvent::MouseButtonRelease)
        m_forwardTo = nullptr;
    // Only the local position changes with the receiver; the scene and global ones stay.
    QMouseEvent moved(event->type(), to->mapFrom(this, event->position()), event->scenePosition(),
                      event->globalPosition(), event->button(), event->buttons(), event->modifiers(),
                      event->pointingDevice());
    QApplication::sendEvent(to, &moved);
    return true;
}

void ResponseText::mousePressEvent(QMouseEvent* event)
{
    if (forward(event))
        return;
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const QPoint point = event->position().toPoint();
    m_pressPoint = point;
    m_dragging = false;
    // Kept for the release, which opens a link only when it ends on the same address.
    m_pressedLink = linkAt(point);
    if (const auto at = positionAt(point))
        m_selection.start(*at);
    else
        m_selection.clear();
    update();
}

void ResponseText::mouseMoveEvent(QMouseEvent* event)
{
    if (forward(event))
        return;
    const QPoint point = event->position().toPoint();
    // The pointer on a drawn card makes it, for its buttons to answer.
    if (event->buttons() == Qt::NoButton)
        if (View* v = stampedAt(point))
            ensureCard(*v);
    if (event->buttons() & Qt::LeftButton) {
        // Below this distance the press still counts as a click, so a slight shake of the hand
        // does not keep a link from opening.
        if ((point - m_pressPoint).manhattanLength() >= QApplication::startDragDistance())
            m_dragging = true;
        if (m_dragging) {
            if (const auto at = positionAt(point)) {
                m_selection.extend(*at);
                update();
            }
        }
        // The cursor keeps its shape while the button is held.
        return;
    }
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (linkAt(point)) {
        shape = Qt::PointingHandCursor;
    } else {
        const qsizetype index = viewAt(point.y());
        if (index < qsizetype(m_views.size())) {
            const View& v = *m_views[size_t(index)];
            for (qsizetype p = v.firstPiece; p < v.firstPiece + v.pieceCount; ++p) {
                const Piece& piece = m_pieces[size_t(p)];
                if (QRect(pieceOrigin(piece), QSize(piece.width, piece.text->height())).contains(point))
                    shape = Qt::IBeamCursor;
            }
        }
    }
    if (cursor().shape() != shape)
        setCursor(shape);
}

void ResponseText::mouseReleaseEvent(QMouseEvent* event)
{
    if (forward(event))
        return;
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // A release without a drag is a click: it clears the selection and may open a link. A drag, or
    // a double click, which sets m_dragging too, keeps the selection.
    if (!m_dragging) {
        m_selection.clear();
        update();
        const auto link = linkAt(event->position().toPoint());
        if (m_pressedLink && link == m_pressedLink) {
            // Only the window's opener decides what an address may open.
            const QUrl url(*link);
            if (url.isValid() && m_look.openUrl)
                m_look.openUrl(url);
        }
    } else if (!m_selection.isEmpty() && QApplication::clipboard()->supportsSelection()) {
        // Platforms with a separate selection clipboard, such as X11, get the text as soon as it
        // is selected.
        QApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
    }
    m_pressedLink.reset();
    m_dragging = false;
}

void ResponseText::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    const auto at = positionAt(event->position().toPoint());
    if (!at)
        return;
    // The word under the pointer; the release that follows keeps it.
    const QString& text = m_pieces[size_t(at->piece)].text->text();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(at->offset);
    // An offset right at a word's start is taken as it is; going back from there would select what
    // precedes the word. In "go home" both 3 and 5 give a start of 3 and an end of 7.
    qsizetype start = finder.isAtBoundary() && (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
                          ? at->offset
                          : finder.toPreviousBoundary();
    // Set again because the search backwards moved the finder.
    finder.setPosition(at->offset);
    qsizetype end = finder.toNextBoundary();
    if (start < 0)
        start = 0;
    if (end < 0)
        end = text.size();
    m_selection.start({at->piece, int(start)});
    m_selection.extend({at->piece, int(end)});
    // Makes the coming release take the branch for a finished drag, which leaves the word
    // selected.
    m_dragging = true;
    m_pressedLink.reset();
    update();
}

// Takes the pieces' text as given, so the zero-width spaces put into long words for the layout are
// not copied.
QString ResponseText::selectedText() const
{
    return m_selection.text([this](qsizetype p) { return m_pieces[size_t(p)].text->text(); });
}

void ResponseText::selectAll()
{
    if (m_pieces.empty())
        return;
    m_selection.start({0, 0});
    m_selection.extend({qsizetype(m_pieces.size()) - 1, int(m_pieces.back().text->text().size())});
    update();
}

void ResponseText::keyPressEvent(QKeyEvent* event)
{
    // With nothing selected the key goes on to QWidget, which ignores it, so a parent may handle
    // it.
    if (event->matches(QKeySequence::Copy) && !m_selection.isEmpty()) {
        QApplication::clipboard()->setText(selectedText());
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ResponseText::wheelEvent(QWheelEvent* event)
{
    // Sideways scrolling of a table wider than the view; anything else goes
    // on to the transcript.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 4 : event->pixelDelta();
    int dx = delta.x();
    // With Shift held, a wheel that only turns up and down scrolls sideways.
    if (dx == 0 && (event->modifiers() & Qt::ShiftModifier))
        dx = delta.y();
    const qsizetype index = viewAt(int(event->position().y()));
    if (dx == 0 || index >= qsizetype(m_views.size()) || !m_views[size_t(index)]->table)
        return event->ignore();
    View& v = *m_views[size_t(index)];
    // With a table of 500 in a view of 300, an offset of 190 and a dx of -30, the 220 is held to
    // 200. A table that fits stays at 0.
    const int offset = qBound(0, v.offset - dx, qMax(0, v.table->width() - width()));
    // At either end the event is passed on, so the parent can use it.
    if (offset == v.offset)
        return event->ignore();
    v.offset = offset;
    update(QRect(0, v.y, width(), v.height));
}
