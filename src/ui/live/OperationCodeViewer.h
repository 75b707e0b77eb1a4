/*
 * Declares a code card that keeps its preview, live flag and open folds as state and derives the
 * visible rows from them. After construction, setPreview and toggleFold are the public ways to
 * change that state.
 */
#pragma once

#include "ui/live/ThinkingInk.h"
#include "ui/reply/CopyFeedback.h"
#include "trace/ChatOperation.h"
#include "trace/CodeViewerEmphasis.h"

#include <QFrame>
#include <QSet>

class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The code of one file operation: a line diff (changed words emphasised,
// unchanged runs of snapshots folded) or the new source with line numbers.
class OperationCodeViewer : public QFrame {
    Q_OBJECT

public:
    OperationCodeViewer(OperationCodePreview preview, bool isLiveStreaming, std::optional<ChatOperation::State> state,
                        const ThinkingInk& ink, QWidget* parent = nullptr);

    void setPreview(const OperationCodePreview& preview, bool isLiveStreaming);
    const QList<DiffRow>& rows() const { return m_rows; }
    bool isLiveStreaming() const { return m_live; }
    void toggleFold(qsizetype first);
    QToolButton* copyButton() const { return m_copyButton; }

private:
    void rebuild();
    QWidget* sourceLine(const DiffRow& row, const QString& html, int gutter, bool dual);

    OperationCodePreview m_preview;
    bool m_live;
    std::optional<ChatOperation::State> m_state;
    ThinkingInk m_ink;
    // Each key is the first value of a fold's range. Keys mean something only for the current
    // preview, so setPreview empties the set when it takes another.
    QSet<qsizetype> m_openFolds;
    // Replaced as a whole by rebuild, so references into it do not outlast one.
    QList<DiffRow> m_rows;
    CopyFeedback m_copy;
    QToolButton* m_copyButton;
    QScrollArea* m_area;
    QWidget* m_body = nullptr;
};
