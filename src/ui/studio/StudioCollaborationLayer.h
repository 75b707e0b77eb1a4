#pragma once

#include "ui/studio/StudioCollaborationPanel.h"

#include <QPointer>
#include <QWidget>

// A transparent layer over the whole window that holds the collaboration
// panel above the trigger's anchor; a click anywhere outside the card (the
// trigger included) and the Escape key close it.
class StudioCollaborationLayer : public QWidget {
    Q_OBJECT

public:
    StudioCollaborationLayer(QWidget* window, StudioCollaborationPanel::Host host, QList<ModelChoice> choices,
                             std::function<void()> close, SkinPalette ink);

    StudioCollaborationPanel* panel() const { return m_panel; }
    void setAnchor(const QRect& anchor);
    const QRect& anchor() const { return m_anchor; }
    void place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The card's shadow: black at 0.11, 12 soft, 4 down.
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> m_close;
    StudioCollaborationPanel* m_panel;
    QRect m_anchor;
};
