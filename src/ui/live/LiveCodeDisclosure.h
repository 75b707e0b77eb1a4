#pragma once

#include "trace/OperationCodePreview.h"
#include "ui/reply/ThinkingInk.h"
#include "ui/live/ThinkingStepRow.h"

#include <QWidget>

class QLabel;
class QPushButton;
class OperationCodeViewer;

// The chip of a file the model is writing now: its name and line counts.
// A click opens the file in the inspector when the window offers that,
// otherwise it unfolds the code below the chip, following it live while
// the file is still being generated.
class LiveCodeDisclosure : public QWidget {
    Q_OBJECT

public:
    LiveCodeDisclosure(OperationCodePreview preview, bool isGenerating, const ThinkingInk& ink,
                       OpenInspectorFile openInspectorFile = {}, QWidget* parent = nullptr);

    void setPreview(const OperationCodePreview& preview, bool isGenerating);
    const OperationCodePreview& preview() const { return m_preview; }
    bool isGenerating() const { return m_generating; }
    bool expanded() const { return m_expanded; }
    QPushButton* chip() const { return m_chip; }
    // Made when first unfolded.
    OperationCodeViewer* viewer() const { return m_viewer; }

private:
    void refresh();

    OperationCodePreview m_preview;
    bool m_generating;
    ThinkingInk m_ink;
    OpenInspectorFile m_open;
    bool m_expanded = false;
    QPushButton* m_chip;
    QLabel* m_name;
    QLabel* m_counts;
    QLabel* m_chevron;
    OperationCodeViewer* m_viewer = nullptr;
};
