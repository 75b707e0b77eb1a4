/*
 * Shows a code preview as a scrolling column of rows, either as a card with a header or filling a
 * pane. rebuild derives the rows, their tops and widths, the coloured documents and a new
 * CodeRowsView from the preview; append extends these in place while a live write grows. The view
 * paints the rows and asks rowColours for their formats, while materialize adds real buttons just
 * for clickable rows near the visible part. m_rows, m_rowTops and m_rowWidths run in parallel, and
 * the button maps and m_hovered hold indices into them, so they have to change together.
 */
#include "ui/reply/OperationCodeViewer.h"
#include "ui/kit/PlainText.h"

#include "ui/reply/CodeTextWidth.h"
#include "ui/reply/ReplyCodeArea.h"
#include "ui/reply/OperationCodeRows.h"
#include "ui/reply/SteadyScrollBar.h"
#include "ui/reply/ReplyTextLayout.h"
#include "platform/FileManager.h"

#include <QEvent>
#include <QFontMetrics>
#include <algorithm>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Where the last of OperationCodePreview::splitLines's lines starts.
qsizetype lastRowStart(const QString& text)
{
    // One trailing newline ends the last line and does not open another: both "a\nb" and "a\nb\n"
    // give 2. Without an earlier newline lastIndexOf returns -1, which makes the start 0.
    qsizetype end = text.size();
    if (end > 0 && text[end - 1] == u'\n')
        --end;
    return end > 0 ? text.lastIndexOf(u'\n', end - 1) + 1 : 0;
}

// The width of what a row's code shows.
int shownWidth(const CodeTextWidth& code, const QString& text)
{
    // Long lines are measured in their shortened form, so the column is not made wider than what
    // gets painted.
    return code.of(text.size() > ReplyCodeArea::longestShownLine ? CodeRowsView::shownText(text) : text);
}

}  // namespace

OperationCodeViewer::OperationCodeViewer(OperationCodePreview preview, bool isLiveStreaming,
                                         std::optional<ChatOperation::State> state, const ThinkingInk& ink,
                                         QWidget* parent)
    : OperationCodeViewer(std::move(preview), isLiveStreaming, state, ink, Options{}, parent)
{
}

OperationCodeViewer::OperationCodeViewer(OperationCodePreview preview, bool isLiveStreaming,
                                         std::optional<ChatOperation::State> state, const ThinkingInk& ink,
                                         Options options, QWidget* parent)
    : QFrame(parent), m_preview(std::move(preview)), m_live(isLiveStreaming), m_state(state), m_ink(ink),
      m_options(std::move(options)),
      m_copy([this] {
          // The copy button is created only for the card form, so this callback has to allow for
          // its absence in a pane.
          if (m_copyButton)
              m_copyButton->setText(m_copy.copied() ? QStringLiteral("✓ 已复制") : QStringLiteral("❐ 复制"));
      })
{
    setObjectName(QStringLiteral("OperationCodeViewer"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    if (m_options.fillsPane) {
        column->setContentsMargins(0, 0, 0, 0);
        setStyleSheet(QStringLiteral("#OperationCodeViewer{background:%1;border:none;}").arg(paneBackground().name()));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    } else {
        column->setContentsMargins(1, 3, 1, 1);
        setStyleSheet(QStringLiteral("#OperationCodeViewer{background:%1;border:0.8px solid %2;border-radius:10px;}")
                          .arg(m_ink.look.dark ? QStringLiteral("#1d2026") : QStringLiteral("#fbfbfa"),
                               ThinkingInk::rgba(SkinPalette::withAlpha(m_ink.look.primary(), 0.09))));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        auto* header = new QWidget;
        header->setFixedHeight(30);
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(11, 0, 11, 0);
        row->setSpacing(8);
        const QString secondary = m_ink.look.secondary().name();
        auto label = [&](const QString& text, const QString& style) {
            auto* l = plaintext::label(text);
            l->setStyleSheet(style);
            row->addWidget(l);
            return l;
        };
        label(m_preview.kind == OperationCodePreview::Kind::edit ? QStringLiteral("✎") : QStringLiteral("▤"),
              QStringLiteral("font-size:11px;color:%1;").arg(secondary));
        label(m_preview.fileName, (ReplyTextLayout::codeFamilyStyle() + QStringLiteral("font-size:12px;font-weight:600;color:%1;"))
                                      .arg(m_ink.look.primary().name()));
        label(m_preview.languageLabel(), QStringLiteral("font-size:11px;color:%1;").arg(secondary));
        if (m_preview.isTruncated == true)
            label(QStringLiteral("部分代码"), QStringLiteral("font-size:10px;color:%1;").arg(secondary));
        // A live write takes precedence over the not-written label, so at most one of the two
        // appears.
        if (m_live)
            label(QStringLiteral("实时编写中…"), QStringLiteral("font-size:11px;color:%1;").arg(secondary));
        else if (ChatOperation::changedNothing(m_state, m_preview))
            label(QStringLiteral("未写入"), QStringLiteral("font-size:11px;color:%1;").arg(secondary))->setObjectName(QStringLiteral("CodeNotWritten"));
        row->addStretch(1);
        // The button needs an applied operation and an absolute path that names an existing
        // regular file at the time the header is built.
        const bool revealable = m_state == ChatOperation::State::applied && m_preview.filePath
                                && m_preview.filePath->startsWith(u'/') && QFileInfo(*m_preview.filePath).isFile();
        if (revealable) {
            auto* reveal = new QToolButton;
            reveal->setAutoRaise(true);
            reveal->setText(QStringLiteral("📁"));
            reveal->setToolTip(QStringLiteral("在文件管理器中定位此文件"));
            // The path is captured by value, so the button keeps its target when setPreview
            // replaces m_preview. The copy button below reads m_preview at the click instead and
            // so takes the current content.
            connect(reveal, &QToolButton::clicked, this, [path = *m_preview.filePath] { filemanager::reveal(path); });
            row->addWidget(reveal);
        }
        m_copyButton = new QToolButton;
        m_copyButton->setAutoRaise(true);
        m_copyButton->setText(QStringLiteral("❐ 复制"));
        m_copyButton->setStyleSheet(QStringLiteral("QToolButton{border:none;font-size:11.5px;color:%1;}").arg(secondary));
        connect(m_copyButton, &QToolButton::clicked, this, [this] { m_copy.copy(m_preview.content.toString()); });
        row->addWidget(m_copyButton);
        column->addWidget(header);
        auto* divider = new QWidget;
        divider->setFixedHeight(1);
        divider->setAttribute(Qt::WA_StyledBackground);
        divider->setStyleSheet(QStringLiteral("background:%1;")
                                   .arg(ThinkingInk::rgba(SkinPalette::withAlpha(m_ink.look.primary(), 0.08))));
        column->addWidget(divider);
    }
    m_area = new QScrollArea;
    m_area->setFrameShape(QFrame::NoFrame);
    // The column stretches to the viewport but keeps its minimum size, so the minimum set in
    // rebuild and append is what makes the scroll bars appear.
    m_area->setWidgetResizable(true);
    m_area->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    m_area->viewport()->setAutoFillBackground(false);
    // A streamed write moves the bars every frame; they repaint only where their look changes.
    m_rowsBar = new SteadyScrollBar(Qt::Vertical);
    m_rowsBar->setKeptAtEnd(m_live);
    m_area->setVerticalScrollBar(m_rowsBar);
    m_area->setHorizontalScrollBar(new SteadyScrollBar(Qt::Horizontal));
    column->addWidget(m_area, 1);
    // Live following: once the new rows are laid out, show the last one.
    connect(m_area->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        if (m_live)
            followEnd();
    });
    connect(m_area->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeHoverButton(); });
    // Buttons for rows further down are created as scrolling brings them near.
    connect(m_area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { materialize(); });
    // A viewport that grows uncovers rows without any scrolling, so its resizes are watched as
    // well.
    m_area->viewport()->installEventFilter(this);
    rebuild();
}

QColor OperationCodeViewer::paneDark()
{
    return QColor::fromRgbF(0.104f, 0.111f, 0.124f);
}

QColor OperationCodeViewer::paneBackground() const
{
    if (m_ink.look.dark)
        return paneDark();
    return m_ink.look.skin.isClassic() ? QColor(Qt::white) : m_ink.look.skin.surface;
}

bool OperationCodeViewer::showsDiff() const
{
    return OperationCodeRows::showsDiff(m_preview, m_options.showFullSource);
}

// Takes a new preview and chooses the cheaper update. Growth is judged before m_preview is
// overwritten, because grows compares the next preview with the current one. Opened folds are row
// indices of the old content, so changed content clears them, while a change of the live flag
// alone keeps them. If append declines, rebuild starts over from m_preview.
void OperationCodeViewer::setPreview(const OperationCodePreview& preview, bool isLiveStreaming)
{
    if (preview == m_preview && isLiveStreaming == m_live)
        return;
    const bool changed = !(preview == m_preview);
    const bool grown = changed && m_live && isLiveStreaming && grows(preview);
    m_preview = preview;
    m_live = isLiveStreaming;
    m_rowsBar->setKeptAtEnd(m_live);
    if (changed)
        m_openFolds.clear();
    if (grown && append())
        return;
    rebuild();
}

bool OperationCodeViewer::grows(const OperationCodePreview& next) const
{
    // Checks only that both previews are plain source with the same file name and old text.
    // Whether the new text really continues the current one is left to the document's grow call in
    // append.
    return !showsDiff() && !OperationCodeRows::showsDiff(next, m_options.showFullSource)
           && next.fileName == m_preview.fileName && next.oldText == m_preview.oldText && m_openFolds.isEmpty();
}

void OperationCodeViewer::setSelectedLine(std::optional<qsizetype> line)
{
    if (line == m_options.selectedLine)
        return;
    m_options.selectedLine = line;
    // A selection changes colours but no geometry, so the view and the existing line buttons are
    // updated without a rebuild.
    if (m_body)
        m_body->setSelectedLine(line);
    for (auto it = m_lineButtons.cbegin(); it != m_lineButtons.cend(); ++it)
        styleButton(it.key());
}

void OperationCodeViewer::toggleFold(qsizetype first)
{
    // remove returns false when the fold was closed, and then it is opened. The key is the range's
    // first row in the unfolded list, not the button's index in m_rows.
    if (!m_openFolds.remove(first))
        m_openFolds.insert(first);
    rebuild();
}

void OperationCodeViewer::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // A live pane jumps to the end again each time it is shown.
    if (m_options.fillsPane && m_live)
        followEnd();
}

void OperationCodeViewer::followEnd()
{
    // Goes to the last row and back to the left edge, so a long line does not leave the view
    // scrolled sideways.
    m_area->verticalScrollBar()->setValue(m_area->verticalScrollBar()->maximum());
    m_area->horizontalScrollBar()->setValue(0);
}

void OperationCodeViewer::pick(qsizetype index)
{
    const DiffRow& row = m_rows[index];
    // newNumber is dereferenced only after pickable has accepted the row.
    if (pickable(row))
        m_options.onSelectLine(*row.newNumber, row.text);
}

void OperationCodeViewer::styleButton(qsizetype index)
{
    QPushButton* button = m_lineButtons.value(index);
    if (!button)
        return;
    // The first test matters: with no selection, a row without a new number would otherwise
    // compare equal, as both optionals are empty.
    const bool selected = m_options.selectedLine && m_rows[index].newNumber == m_options.selectedLine;
    const QString numberColor =
        ThinkingInk::rgba(SkinPalette::withAlpha(m_ink.look.primary(), selected ? 0.9 : 0.47));
    button->setStyleSheet((QStringLiteral("QPushButton{border:none;background:transparent;text-align:right;") +
                           ReplyTextLayout::codeFamilyStyle() + QStringLiteral("font-size:11px;color:%1;}"))
                              .arg(numberColor));
}

// Makes the clickable line number of one row. The row needs a new number and its entry in
// m_rowTops. The button is a child of m_body, so it scrolls with the rows and is destroyed with
// that column, and its click handler keeps the index, which is why releaseRows drops buttons of
// rows that change.
QPushButton* OperationCodeViewer::lineButtonFor(qsizetype index, const DiffRow& row)
{
    auto* button = new QPushButton(QString::number(*row.newNumber), m_body);
    const QString label = QStringLiteral("定点修改第 %1 行").arg(*row.newNumber);
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(m_gutter, 20);
    connect(button, &QPushButton::clicked, this, [this, index] { pick(index); });
    // In a diff the old numbers take the first column: with a gutter of 23 the button sits at 34
    // instead of 7.
    const int x = 7 + (showsDiff() ? m_gutter + 4 : 0);
    button->move(x, m_rowTops[index]);
    return button;
}

bool OperationCodeViewer::eventFilter(QObject* watched, QEvent* event)
{
    // Reacts to resizes of the viewport and of the current column, and passes every event on to
    // the base class.
    if (event->type() == QEvent::Resize && watched == m_area->viewport()) {
        materialize();
    } else if (event->type() == QEvent::Resize && m_body && watched == m_body) {
        // Fold rows span the column's width, at least the visible width.
        for (auto it = m_foldButtons.cbegin(); it != m_foldButtons.cend(); ++it)
            it.value()->setGeometry(m_body->rowRect(it.key()));
        placeHoverButton();
    }
    return QFrame::eventFilter(watched, event);
}

void OperationCodeViewer::hover(std::optional<qsizetype> index)
{
    // A row that cannot be picked counts as no row, so moving onto a header or fold hides the
    // button.
    if (index && !pickable(m_rows[*index]))
        index.reset();
    if (index == m_hovered)
        return;
    m_hovered = index;
    m_body->setHovered(index);
    if (!m_hovered) {
        if (m_hoverButton)
            m_hoverButton->hide();
        return;
    }
    if (!m_hoverButton) {
        // Created on the first hover and then moved from row to row. Its click handler reads
        // m_hovered at that moment, so it needs no reconnecting.
        m_hoverButton = new QPushButton(QStringLiteral("✦ 定点修改"), m_body);
        m_hoverButton->setObjectName(QStringLiteral("PickLineButton"));
        m_hoverButton->setCursor(Qt::PointingHandCursor);
        m_hoverButton->setStyleSheet(
            QStringLiteral("#PickLineButton{font-size:11px;font-weight:500;padding:0 8px;border-radius:9px;"
                           "border:0.5px solid %1;background:%2;color:%3;}")
                .arg(ThinkingInk::rgba(SkinPalette::withAlpha(m_ink.look.primary(), 0.12)),
                     ThinkingInk::rgba(SkinPalette::withAlpha(paneBackground(), 0.92)), m_ink.look.primary().name()));
        m_hoverButton->setFixedHeight(19);
        connect(m_hoverButton, &QPushButton::clicked, this, [this] {
            if (m_hovered)
                pick(*m_hovered);
        });
    }
    placeHoverButton();
    m_hoverButton->show();
    // Line and fold buttons created later are stacked above it, so it is raised on each move to a
    // new row.
    m_hoverButton->raise();
}

void OperationCodeViewer::placeHoverButton()
{
    if (!m_hoverButton || !m_hovered || !m_body)
        return;
    const QRect line = m_body->rowRect(*m_hovered);
    // At the trailing edge of the visible part, 8 px in, whatever the
    // sideways scroll.
    const int visible = m_area->viewport()->width() > 0 ? m_area->viewport()->width() : line.width();
    // The scroll offset is added because the button lives in column coordinates: a viewport of 400
    // scrolled by 120 gives a right edge of 512, and a button 90 wide starts at 422.
    const int right = m_area->horizontalScrollBar()->value() + visible - 8;
    const int w = m_hoverButton->sizeHint().width();
    m_hoverButton->setGeometry(right - w, line.top() + (line.height() - 19) / 2, w, 19);
}

// Returns the colour ranges for one row. Changed parts of a line get a background and then no
// syntax colours; other rows get the tokens of their line in the old or new document. In both
// cases the ranges come out ascending and without overlap.
QList<QTextLayout::FormatRange> OperationCodeViewer::rowColours(qsizetype index) const
{
    const DiffRow& row = m_rows[index];
    const ReplyAppearance& look = m_ink.look;
    QList<QTextLayout::FormatRange> out;
    qsizetype at = 0;
    auto add = [&](qsizetype start, qsizetype length, const QTextCharFormat& format) {
        QTextLayout::FormatRange range;
        range.start = int(start);
        range.length = int(length);
        range.format = format;
        out.append(range);
    };
    if (!row.emphasizedRanges.isEmpty()) {
        QTextCharFormat emphasis;
        emphasis.setBackground(QColor(
            (row.kind == DiffLineKind::added ? look.pick(0x20553A, 0xCDEED9) : look.pick(0x682F3A, 0xF9D7D7)).rgb()));
        for (const auto& r : row.emphasizedRanges) {
            // Drops a range that starts inside the previous one or runs past the text: of 0 to 4,
            // 3 to 6 and 6 to 8, the middle one is left out.
            if (r.start < at || r.end() > row.text.size())
                continue;
            add(r.start, r.length, emphasis);
            at = r.end();
        }
        return out;
    }
    // Document lines count from 0 and row numbers from 1. A row with neither number gives -1,
    // which the range checks below reject.
    const qsizetype line = row.newNumber.value_or(row.oldNumber.value_or(0)) - 1;
    const CodeSyntaxHighlighter::Line* coloured = nullptr;
    if (row.kind == DiffLineKind::removed) {
        const auto& lines = m_oldDoc->lines();
        // Token offsets fit only the text they were made for, so a row whose text differs from the
        // document line stays uncoloured.
        if (line >= 0 && line < lines.size() && lines[line].text == row.text)
            coloured = &lines[line];
    } else if (line >= 0 && line < m_newDoc.lineCount() && m_newDoc.line(line).text == row.text) {
        coloured = &m_newDoc.line(line);
    }
    if (!coloured)
        return out;
    for (const auto& t : coloured->tokens) {
        if (t.start < at)
            continue;
        const auto c = CodeSyntaxHighlighter::colors(t.kind);
        QTextCharFormat format;
        format.setForeground(QColor(look.pick(c.dark, c.light).rgb()));
        add(t.start, t.length, format);
        at = t.start + t.length;
    }
    return out;
}

// Recreates everything from m_preview, the options and the open folds. Rows come first, then the
// documents that give the line counts, then the gutter, tops and widths, and last the view that
// uses them all. materialize has to wait until the new column is in place, as it makes its buttons
// children of m_body.
void OperationCodeViewer::rebuild()
{
    m_hovered.reset();
    if (m_hoverButton) {
        m_hoverButton->setParent(nullptr);
        delete m_hoverButton;
        m_hoverButton = nullptr;
    }
    // The maps are just emptied: the buttons are children of the old column and go with it.
    m_foldButtons.clear();
    m_lineButtons.clear();
    m_rows = OperationCodeRows::rows(m_preview, m_options.showFullSource, m_openFolds);
    const QString language = QFileInfo(m_preview.fileName).suffix();
    const QString text = m_preview.newText.value_or(m_preview.content).toString();
    m_newDoc.reset(text, language);
    m_lastRowStart = lastRowStart(text);
    m_oldDoc = CodeSyntaxHighlighter::document(
        m_options.showFullSource ? QString() : m_preview.oldText.value_or(CompactText()).toString(), language);
    m_oldCount = m_options.showFullSource ? 0 : m_oldDoc->lines().size();
    // Both number columns share one gutter, sized for the longer of the two texts.
    m_gutter = OperationCodeRows::gutterWidth(qMax(m_newDoc.lineCount(), m_oldCount));

    // Rows have fixed heights, so the whole column is known before any row
    // is drawn.
    m_rowTops.clear();
    // Six pixels are left above the first row and six below the last: three rows of 20 have tops
    // 6, 26 and 46 and a column height of 72.
    int y = 6;
    for (const DiffRow& row : m_rows) {
        m_rowTops.append(y);
        y += CodeRowsView::rowHeight(row);
    }
    const CodeTextWidth code(ReplyTextLayout::codeFont());
    // As wide as the widest line shown: folded lines are not drawn.
    m_rowWidths.clear();
    for (const DiffRow& row : m_rows)
        m_rowWidths.append(row.foldedRange ? 0 : shownWidth(code, row.text));
    const int widest = m_rowWidths.isEmpty() ? 0 : *std::max_element(m_rowWidths.cbegin(), m_rowWidths.cend());
    // With a widest line of 300 and a gutter of 23 this is 342, and 383 in a diff, which adds the
    // second number column.
    const int content = widest + 1 + m_gutter + 4 + 14 + (showsDiff() ? m_gutter + 18 : 0);

    CodeRowsView::Layout layout;
    // The view gets pointers to these members, so a change to them has to be followed by
    // rowsChanged, as in append, or by a new view.
    layout.rows = &m_rows;
    layout.tops = &m_rowTops;
    layout.gutter = m_gutter;
    layout.dual = showsDiff();
    layout.pickable = bool(m_options.onSelectLine);
    layout.background = paneBackground();
    // A card's rounded corners show through its column.
    layout.opaque = m_options.fillsPane;
    layout.look = m_ink.look;
    auto* body = new CodeRowsView(layout, [this](qsizetype index) { return rowColours(index); });
    body->setSelectedLine(m_options.selectedLine);
    body->setMinimumSize(content, y + 6);
    connect(body, &CodeRowsView::pointerRowChanged, this, [this](std::optional<qsizetype> row) { hover(row); });
    // The old column goes later: a fold button inside it may be the caller.
    m_body = nullptr;
    // takeWidget hands ownership back, so the old column has to be deleted here. m_body is already
    // null, and the handlers that resizes or scrolling trigger during the swap check for that.
    if (QWidget* old = m_area->takeWidget()) {
        old->removeEventFilter(this);
        old->hide();
        old->deleteLater();
    }
    m_area->setWidget(body);
    // Over the viewer's own background.
    body->setAutoFillBackground(false);
    m_body = body;
    body->installEventFilter(this);
    // A pane leaves the height to its layout; a card is fixed to its row count up to the cap and
    // scrolls beyond it.
    if (m_options.fillsPane) {
        m_area->setMinimumHeight(0);
        m_area->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        m_area->setFixedHeight(OperationCodeRows::cardHeight(m_rows.size()));
    }
    materialize();
    if (m_live)
        followEnd();
}

// Extends the plain source rows with the text added by a live write, keeping the view, the scroll
// area and the buttons of unchanged rows. Returns false when the new text cannot be taken on this
// way, and the caller then has to rebuild.
bool OperationCodeViewer::append()
{
    const QString text = m_preview.newText.value_or(m_preview.content).toString();
    if (m_rows.isEmpty() || !m_body)
        return false;
    // The document moves out; a false return rebuilds it anyway.
    GrowingCodeDocument grown = std::move(m_newDoc);
    qsizetype changedLine = 0;
    if (!grown.grow(text, &changedLine))
        return false;
    // A wider gutter shifts every row, as when 999 lines become 1000 and 23 becomes 30, so that
    // case goes to rebuild.
    if (OperationCodeRows::gutterWidth(qMax(grown.lineCount(), m_oldCount)) != m_gutter)
        return false;
    m_newDoc = std::move(grown);

    // Only the last row can have grown; the text after it gives the new rows.
    const qsizetype keep = m_rows.size() - 1;
    // m_lastRowStart still belongs to the previous text. Going from "a\nb" to "a\nbc\nd" it is 2,
    // so the tail is "bc" and "d": row 1 is replaced and row 2 added.
    const QStringList tail = OperationCodePreview::splitLines(QStringView(text).sliced(m_lastRowStart));
    // If the last row kept its text and lines merely follow it, its button can stay.
    const qsizetype firstRow = !tail.isEmpty() && tail.first() == m_rows[keep].text ? keep + 1 : keep;
    // grow may report a changed line before the new rows, so the smaller index decides. The
    // release runs while the old rows are still in place.
    releaseRows(qMin(firstRow, changedLine));
    int y = m_rowTops[keep];
    m_rows.resize(keep);
    m_rowTops.resize(keep);
    m_rowWidths.resize(keep);
    const CodeTextWidth code(ReplyTextLayout::codeFont());
    for (qsizetype j = 0; j < tail.size(); ++j) {
        DiffRow row;
        row.id = int(keep + j);
        // Ids and numbers match what rows gives plain source: the id is the index, the number one
        // more.
        row.newNumber = keep + j + 1;
        row.text = tail[j];
        m_rowTops.append(y);
        y += CodeRowsView::rowHeight(row);
        m_rowWidths.append(shownWidth(code, row.text));
        m_rows.append(std::move(row));
    }
    m_lastRowStart = lastRowStart(text);
    const int widest = *std::max_element(m_rowWidths.cbegin(), m_rowWidths.cend());
    // The same sum as in rebuild without the diff part, since grows lets only plain source get
    // here.
    m_body->setMinimumSize(widest + 1 + m_gutter + 4 + 14, y + 6);
    m_body->rowsChanged(qMin(firstRow, changedLine));
    materialize();
    followEnd();
    return true;
}

// Removes the hover and the buttons of every row at or after the given index. Earlier rows keep
// theirs, and materialize makes new ones where needed.
void OperationCodeViewer::releaseRows(qsizetype from)
{
    if (m_hovered && *m_hovered >= from) {
        m_hovered.reset();
        m_body->setHovered(std::nullopt);
        if (m_hoverButton) {
            m_hoverButton->setParent(nullptr);
            delete m_hoverButton;
            m_hoverButton = nullptr;
        }
    }
    auto drop = [from](QHash<qsizetype, QPushButton*>& buttons) {
        for (auto it = buttons.begin(); it != buttons.end();) {
            if (it.key() < from) {
                ++it;
                continue;
            }
            it.value()->hide();
            it.value()->deleteLater();
            // erase returns the next entry, so the loop goes on without using the removed
            // iterator.
            it = buttons.erase(it);
        }
    };
    drop(m_foldButtons);
    drop(m_lineButtons);
}

// Creates the missing buttons for rows within 200 px of the visible part. It runs on each scroll
// step and viewport resize, and skips rows that already have one; buttons that scroll out of reach
// are kept.
void OperationCodeViewer::materialize()
{
    if (!m_body)
        return;
    const int top = m_area->verticalScrollBar()->value() - 200;
    // Before the first layout the viewport may have no height, and 230, the tallest card, stands
    // in.
    const int viewport = m_area->viewport()->height() > 0 ? m_area->viewport()->height() : 230;
    const int bottom = m_area->verticalScrollBar()->value() + viewport + 200;
    // The tops ascend, so a binary search finds the first one past the limit, and the row before
    // it may still reach into the range. With rows of 20 and a scroll of 400 the limit is 200, the
    // first larger top is 206 at row 10, and the loop starts at row 9. A negative limit is clamped
    // to row 0.
    auto first = std::upper_bound(m_rowTops.cbegin(), m_rowTops.cend(), top);
    qsizetype index = qMax<qsizetype>(0, (first - m_rowTops.cbegin()) - 1);
    const QString secondary = m_ink.look.secondary().name();
    // Only the rows that take clicks are widgets; the rest is painted.
    for (; index < m_rows.size() && m_rowTops[index] <= bottom; ++index) {
        const DiffRow& row = m_rows[index];
        if (row.foldedRange && !m_foldButtons.contains(index)) {
            auto* fold = new QPushButton(row.text, m_body);
            fold->setObjectName(QStringLiteral("ExpandCodeFold-%1").arg(row.foldedRange->first));
            fold->setFlat(true);
            fold->setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding:0 12px;font-size:11.5px;color:%1;background:%2;border:none;}")
                                    .arg(secondary, ThinkingInk::rgba(SkinPalette::withAlpha(m_ink.look.secondary(), 0.065))));
            // Copied out of the row, because a rebuild replaces m_rows while the button may still
            // exist.
            const qsizetype hidden = row.foldedRange->first;
            connect(fold, &QPushButton::clicked, this, [this, hidden] { toggleFold(hidden); });
            // Sized for the current column; eventFilter sets it again when the column is resized.
            fold->setGeometry(m_body->rowRect(index));
            m_foldButtons.insert(index, fold);
            fold->show();
        } else if (!row.foldedRange && row.kind != DiffLineKind::header && pickable(row)
                   && !m_lineButtons.contains(index)) {
            QPushButton* button = lineButtonFor(index, row);
            m_lineButtons.insert(index, button);
            // Styled before it is shown, so it is polished once.
            styleButton(index);
            button->show();
        }
    }
}
