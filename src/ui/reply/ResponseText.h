#pragma once

#include "ui/reply/ReplyAppearance.h"
#include "markdown/ReplyBlock.h"
#include "ui/reply/TextSelection.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class ReplyCodeCard;
class ReplyCodeStamp;
class ReplyTableGrid;
class ReplyTextLayout;

// Reply text as a column of blocks: paragraphs, headings, items, quotes,
// rules, tables and code cards. Text, rules and tables are drawn by this
// view from cached line layouts (one selection runs across them, and links
// open through the appearance's opener); code blocks are child cards.
// While the text streams only the blocks from the growing tail on are
// rebuilt and laid out again; earlier blocks keep their layouts and cards,
// and the cards are drawn by the view (ReplyCodeStamp) until the pointer
// reaches one or the stream ends.
// A text longer than layoutBudgetLength is laid out a part at a time: a
// layout pass's probes at other widths are answered from an estimate, and
// the rest at the view's width is laid out in later turns of the event loop
// (what is in view first, when painted), each turn laying out at most
// layoutBudgetLength characters and for at most layoutTurnMs.
// A text longer than shownLimit shows its start and a note: laying out all
// of a huge reply would take the toolkit past what it can shape. A table
// larger than its grid shows (ReplyTableGrid::shownCells) has the note too.
class ResponseText : public QWidget {
    Q_OBJECT

public:
    static constexpr qsizetype shownLimit = 300'000;
    static inline const QString cutNote = QStringLiteral("回复过长，这里只显示开头部分；复制或导出可得到全文。");

    explicit ResponseText(const ReplyAppearance& look, QWidget* parent = nullptr);
    ~ResponseText() override;

    // Equal text and streaming flag do nothing.
    void setText(const QString& text, bool streaming);
    // The whole text given, and the start of it that is shown.
    const QString& text() const { return m_text; }
    const QString& shownText() const { return m_stream.text(); }
    bool isCut() const { return m_note != nullptr; }
    // The start of text shown for it: all of it up to shownLimit, else cut
    // at a line end near the limit (never inside a character).
    static QString shownPart(const QString& text);
    bool streaming() const { return m_streaming; }
    const QList<ReplyBlock>& blocks() const { return m_stream.blocks(); }
    // The card of a code block (made now if it was not shown yet); text,
    // rule and table blocks have no widget.
    QWidget* blockWidget(qsizetype index) const;
    ReplyCodeCard* codeCard(qsizetype index) const;
    // The block's area (its gap included) at the current width.
    QRect blockRect(qsizetype index) const;
    // The first text layout of a block (a table's first header cell), and
    // where it is drawn.
    const ReplyTextLayout* blockText(qsizetype index) const;
    QRect blockTextRect(qsizetype index) const;
    // Block layouts made so far (a stream step lays out its tail only).
    qsizetype blockLayouts() const { return m_blockLayouts; }
    // Finished texts every view of the process parsed and built whole, none
    // of their blocks kept from before.
    static qsizetype allWholeTexts();
    // Every paragraph laid out whole at the view's width.
    bool laidWhole() const;
    // The characters of a longer text laid out at most (and a segment more)
    // before the event loop comes round, beyond those in view, in a shown window.
    static constexpr int layoutBudgetLength = 32'768;
    // And at most this long (ms): text slow to shape (marks, joiners,
    // direction controls) lays out fewer characters a turn.
    static constexpr int layoutTurnMs = 30;
    // Sideways offset of a table block.
    int tableOffset(qsizetype index) const;
    QString selectedText() const;
    void selectAll();
    // Heading sizes: 19, 17, then 15.
    static int headingSize(int level);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct View;
    struct Piece {
        ReplyTextLayout* text = nullptr;
        QPoint at;  // relative to the block's top-left, before a table's offset
        qsizetype view = 0;
        int width = 0;  // the width the text is laid out to
    };

    void build(qsizetype index);
    void addTablePieces(View& view, qsizetype index);
    // Lays the blocks out from first at width while budget (characters)
    // lasts; the others are estimated.
    void layoutFrom(qsizetype first, int width, int budget);
    // A long text in a shown window.
    bool laidInParts() const;
    int layoutBudget() const;
    // When a turn of the event loop stops laying out a long text, started
    // by its first layout (past it, what is in view lays out a segment).
    QDeadlineTimer turnDeadline() const;
    int probeBudget() const;
    void layOutAtWidth();
    void layoutBlock(View& view, int width, int& budget, QDeadlineTimer deadline);
    // Lays out more of the long paragraphs not yet whole, in a later turn.
    void continueLaterOn();
    void continueLayout();
    void placeCards(qsizetype from = 0);
    ReplyCodeCard* ensureCard(View& view);
    // The view of a card drawn by the stamp under the point, if any.
    View* stampedAt(const QPoint& point);
    bool forward(QMouseEvent* event);
    void cardHeightChanged(ReplyCodeCard* card);
    qsizetype viewAt(int y) const;
    QPoint pieceOrigin(const Piece& piece) const;
    std::optional<TextSelection::Position> positionAt(const QPoint& point) const;
    std::optional<QString> linkAt(const QPoint& point) const;

    void setCut(bool cut);

    ReplyAppearance m_look;
    QString m_text;
    ReplyBlockStream m_stream;
    QLabel* m_note = nullptr;  // while the text is cut
    int m_noteTop = 0;
    bool m_streaming = false;
    bool m_hasText = false;
    std::vector<std::unique_ptr<View>> m_views;
    std::vector<Piece> m_pieces;
    int m_width = -1;
    int m_height = 0;
    // Heights answered at other widths than the laid one: {width, height}.
    mutable std::vector<std::pair<int, int>> m_heights;
    qsizetype m_blockLayouts = 0;
    QTimer m_continue;
    int m_spent = 0;  // characters laid out since the event loop came round
    mutable QElapsedTimer m_turn;  // since the turn's first layout
    TextSelection m_selection;
    std::optional<QString> m_pressedLink;
    QPoint m_pressPoint;
    std::unique_ptr<ReplyCodeStamp> m_stamp;
    QPointer<QWidget> m_forwardTo;  // a card's part pressed where the stamp was
    bool m_dragging = false;
};
