#pragma once

#include "monitor/VisualActivityActions.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <optional>

class QPropertyAnimation;
class VirtualAgentCursorView;

// A snapshot's stored frame picture, filling its area (centred horizontally,
// top aligned) or fitted whole (letterboxed), with the agent's pointer on the
// point where the agent acts. Repaints only when its input changes; decoded
// pictures are shared through one cache of 16. Main thread only.
class VisualFrameView : public QWidget {
public:
    struct Input {
        ChatImageReference reference;
        OperationVisualSnapshot snapshot;
        bool live = false;
        bool operator==(const Input&) const = default;
    };

    VisualFrameView(VisualActivityActions actions, Input input, bool fit, double cursorSize, QWidget* parent = nullptr);

    void setInput(const Input& input);
    const Input& input() const { return m_input; }

    // Where a picture is drawn inside an area; the zero rectangle when a size is not positive.
    static QRectF displayedImageRect(QSizeF imageSize, QSizeF containerSize, bool fit);
    // The decoded frame picture of reference through the shared cache; none
    // without a file or when it does not decode (then nothing is cached).
    static std::optional<QImage> pixels(const VisualActivityActions& actions, const ChatImageReference& reference);
    // Files decoded so far in this process.
    static int decodeCount();

    int paintCount() const { return m_paints; }
    // The cursor's centre in this view's coordinates; none while no cursor is drawn.
    std::optional<QPointF> cursorCentre() const;
    VirtualAgentCursorView* cursor() const { return m_cursor; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeCursor(bool animate);

    VisualActivityActions m_actions;
    Input m_input;
    bool m_fit;
    double m_cursorSize;
    int m_paints = 0;
    VirtualAgentCursorView* m_cursor = nullptr;
    bool m_cursorLive = false;
    std::optional<QUuid> m_pulseID;
    QPointer<QPropertyAnimation> m_glide;
};
