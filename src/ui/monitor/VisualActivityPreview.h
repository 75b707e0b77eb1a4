#pragma once

#include "monitor/VisualActivityActions.h"

#include <QDialog>
#include <optional>

class QPushButton;
class VisualFrameView;

// The large preview sheet of one snapshot: icon, headline, a button that
// switches to the application (closing the sheet first) and "关闭" (also
// Escape); below, the whole frame with the pointer. Window-modal.
class VisualActivityPreview : public QDialog {
public:
    VisualActivityPreview(VisualActivityActions actions, OperationVisualSnapshot snapshot, QWidget* parent = nullptr);

    // The sheet's size for the screen's available area; 768 × 554.4 without a screen.
    static QSizeF sheetSize(const std::optional<QSizeF>& available);

    QPushButton* switchButton() const { return m_switch; }
    QPushButton* closeButton() const { return m_close; }
    VisualFrameView* frame() const { return m_frame; }

    // Opens a preview over window as a window-modal sheet.
    static VisualActivityPreview* present(VisualActivityActions actions, const OperationVisualSnapshot& snapshot,
                                          QWidget* window);

private:
    VisualActivityActions m_actions;
    OperationVisualSnapshot m_snapshot;
    QPushButton* m_switch;
    QPushButton* m_close;
    VisualFrameView* m_frame = nullptr;
};
