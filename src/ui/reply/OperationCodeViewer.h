#pragma once

#include "ui/reply/CodeRowsView.h"
#include "ui/reply/GrowingCodeDocument.h"
#include "ui/reply/ThinkingInk.h"
#include "ui/reply/CopyFeedback.h"
#include "trace/ChatOperation.h"
#include "trace/CodeViewerEmphasis.h"
#include "ui/reply/CodeSyntaxHighlighter.h"

#include <QFrame>
#include <QHash>
#include <QSet>
#include <functional>

class QPushButton;
class QScrollArea;
class SteadyScrollBar;
class QToolButton;
class QVBoxLayout;

// The code of one file operation: a line diff (changed words emphasised,
// unchanged runs of snapshots folded) or the new source with line numbers.
// As a card it has a header and a height of at most 230 px; in pane mode it
// fills the space it is given, without header or border. With a line
// callback, the lines of the new text can be picked for a targeted edit.
class OperationCodeViewer : public QFrame {
    Q_OBJECT

public:
    using SelectLine = std::function<void(qsizetype line, const QString& text)>;
    struct Options {
        bool fillsPane = false;
        bool showFullSource = false;
        SelectLine onSelectLine;
        std::optional<qsizetype> selectedLine;  // 1-based new-text line
    };

    OperationCodeViewer(OperationCodePreview preview, bool isLiveStreaming, std::optional<ChatOperation::State> state,
                        const ThinkingInk& ink, QWidget* parent = nullptr);
    OperationCodeViewer(OperationCodePreview preview, bool isLiveStreaming, std::optional<ChatOperation::State> state,
                        const ThinkingInk& ink, Options options, QWidget* parent = nullptr);

    void setPreview(const OperationCodePreview& preview, bool isLiveStreaming);
    void setSelectedLine(std::optional<qsizetype> line);
    const QList<DiffRow>& rows() const { return m_rows; }
    bool isLiveStreaming() const { return m_live; }
    bool fillsPane() const { return m_options.fillsPane; }
    bool showsDiff() const;
    void toggleFold(qsizetype first);
    // Card mode only (no header in pane mode).
    QToolButton* copyButton() const { return m_copyButton; }
    // The painted rows; a row's number button when its line can be picked
    // (made as the row comes into view), and the floating pick button.
    CodeRowsView* codeView() const { return m_body; }
    QPushButton* lineButton(qsizetype index) const { return m_lineButtons.value(index); }
    QPushButton* hoverButton() const { return m_hoverButton; }
    std::optional<qsizetype> hoveredRow() const { return m_hovered; }
    QScrollArea* area() const { return m_area; }
    // The fixed dark colour of pane mode, and the pane background.
    static QColor paneDark();
    QColor paneBackground() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    // A live write that only grew: the rows that changed are made again.
    bool grows(const OperationCodePreview& next) const;
    bool append();
    void releaseRows(qsizetype from);
    QPushButton* lineButtonFor(qsizetype index, const DiffRow& row);
    bool pickable(const DiffRow& row) const { return m_options.onSelectLine && row.newNumber.has_value(); }
    void pick(qsizetype index);
    void hover(std::optional<qsizetype> index);
    void placeHoverButton();
    void styleButton(qsizetype index);
    void followEnd();
    void materialize();
    QList<QTextLayout::FormatRange> rowColours(qsizetype index) const;

    OperationCodePreview m_preview;
    bool m_live;
    std::optional<ChatOperation::State> m_state;
    ThinkingInk m_ink;
    Options m_options;
    QSet<qsizetype> m_openFolds;
    QList<DiffRow> m_rows;
    CopyFeedback m_copy;
    QToolButton* m_copyButton = nullptr;
    QScrollArea* m_area;
    SteadyScrollBar* m_rowsBar;
    CodeRowsView* m_body = nullptr;
    GrowingCodeDocument m_newDoc;
    std::shared_ptr<const CodeSyntaxHighlighter::Document> m_oldDoc;
    qsizetype m_oldCount = 0;
    int m_gutter = 0;
    QList<int> m_rowTops;
    QList<int> m_rowWidths;
    qsizetype m_lastRowStart = 0;  // where the last row's line starts in the new text
    QHash<qsizetype, QPushButton*> m_foldButtons;
    QHash<qsizetype, QPushButton*> m_lineButtons;
    QPushButton* m_hoverButton = nullptr;
    std::optional<qsizetype> m_hovered;
};
