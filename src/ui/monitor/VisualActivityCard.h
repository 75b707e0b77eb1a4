#pragma once

#include "monitor/VisualActivityActions.h"
#include "ui/reply/ThinkingInk.h"

#include <QWidget>

class ActivityAppIconView;
class QLabel;
class VisualFrameView;

// The card in a reply's trace for the run's chosen snapshot: the app's icon,
// headline and status, and the frame as a 1.6 thumbnail with the pointer.
// Clicking it opens the preview; without a picture it has no thumbnail and
// cannot be clicked. Repaints only when its input changes.
class VisualActivityCard : public QWidget {
public:
    static constexpr double viewportRatio = 1.6;
    static constexpr double inset = 13;

    VisualActivityCard(VisualActivityActions actions, OperationVisualSnapshot snapshot, bool live,
                       const ThinkingInk& ink, QWidget* parent = nullptr);

    void setInput(const OperationVisualSnapshot& snapshot, bool live);
    // The widest the card gets: 412 without a picture, else 2 × inset + 1.6 × 224.
    static double maxCardWidth(bool hasPicture);

    bool hovering() const { return m_hovering; }
    QWidget* enlargeHint() const { return m_hint; }
    VisualFrameView* frame() const { return m_frame; }
    QWidget* thumbnail() const { return m_thumb; }
    int paintCount() const;

    QSize sizeHint() const override;
    // The card's height at a width: the header, and the 1.6 thumbnail when there is a picture.
    int cardHeight(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void layoutThumb();

    VisualActivityActions m_actions;
    OperationVisualSnapshot m_snapshot;
    bool m_live;
    ThinkingInk m_ink;
    bool m_hovering = false;
    int m_paints = 0;
    ActivityAppIconView* m_icon;
    QLabel* m_headline;
    QLabel* m_status;
    QWidget* m_hint;
    QWidget* m_thumb;
    VisualFrameView* m_frame;
};

// One line naming what the agent inspected, with a window or globe symbol.
class VisualInspectionMilestoneRow : public QWidget {
public:
    VisualInspectionMilestoneRow(const QString& text, bool desktop, const ThinkingInk& ink, QWidget* parent = nullptr);
    QString symbol() const { return m_symbol; }

private:
    QString m_symbol;
};
