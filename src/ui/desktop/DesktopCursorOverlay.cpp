/*
 * Shows a pointer at the latest point and removes it after 12 seconds without a new one. show()
 * first stops whatever would hide the pointer, then reuses or creates the panel and ends in
 * scheduleFade(), whose timer fades the panel and calls hide(). The point is kept and timed even
 * when no window may appear, so screenPoint() works the same without one.
 */
#include "ui/desktop/DesktopCursorOverlay.h"

#include "ui/desktop/VirtualAgentCursorView.h"

#include <QEasingCurve>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int panelSide = 96;
constexpr qint64 fadeAfterMs = 12000;
bool windowsAllowed = true;

}  // namespace

// The object is never deleted, so its destructor cannot touch widgets during static destruction,
// when the application object may be gone.
DesktopCursorOverlay& DesktopCursorOverlay::shared()
{
    static DesktopCursorOverlay* overlay = new DesktopCursorOverlay();  // lives as long as the process
    return *overlay;
}

void DesktopCursorOverlay::setWindowsAllowed(bool allowed)
{
    windowsAllowed = allowed;
}

DesktopCursorOverlay::~DesktopCursorOverlay()
{
    hide();
}

void DesktopCursorOverlay::show(QPointF point, bool isAction, bool isStudioSmoke, bool allowWindowInTests)
{
    // The old timer must go first, or it would fade the pointer 12 seconds after an earlier point
    // instead of this one.
    if (m_fade)
        Clock::current().cancel(*m_fade);
    m_fade.reset();
    if (m_fading)
        m_fading->stop();  // a show during the fade keeps the pointer
    m_point = point;
    // The smoke run wins over allowWindowInTests. A panel left from an earlier call is deleted,
    // and the view, its child, goes with it, so only the pointer is cleared.
    if (isStudioSmoke || (!windowsAllowed && !allowWindowInTests)) {
        if (m_panel)
            delete m_panel.data();
        m_view = nullptr;
        scheduleFade();
        return;
    }
    if (!m_panel) {
        auto* panel = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                               | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus
                                               | Qt::X11BypassWindowManagerHint);
        panel->setObjectName(QStringLiteral("DesktopCursorOverlay"));
        panel->setAttribute(Qt::WA_TranslucentBackground);
        panel->setAttribute(Qt::WA_ShowWithoutActivating);
        panel->setAttribute(Qt::WA_TransparentForMouseEvents);
        panel->setFixedSize(panelSide, panelSide);
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        m_panel = panel;
    }
    if (m_view)
        m_view->deleteLater();
    // The view takes isAction in its constructor, so each call builds a new one while the panel
    // stays.
    m_view = new VirtualAgentCursorView(21, true, isAction, m_panel);
    m_panel->layout()->addWidget(m_view);
    m_panel->layout()->setAlignment(m_view, Qt::AlignCenter);
    if (!QGuiApplication::screens().isEmpty()) {
        // Centres the panel on the point: with a side of 96, the point (500, 300) puts the top
        // left corner at (452, 252).
        const QPoint origin(int(point.x()) - panelSide / 2, int(point.y()) - panelSide / 2);
        // A fade stopped halfway leaves the panel partly transparent.
        m_panel->setWindowOpacity(1);
        if (!m_panel->isVisible()) {
            m_panel->move(origin);
            m_panel->show();
        } else {
            // No start value is set, so Qt glides from where the panel is at that moment.
            auto* glide = new QPropertyAnimation(m_panel, "pos", m_panel);
            glide->setDuration(340);
            QEasingCurve curve(QEasingCurve::BezierSpline);
            curve.addCubicBezierSegment(QPointF(0.22, 1), QPointF(0.36, 1), QPointF(1, 1));
            glide->setEasingCurve(curve);
            glide->setEndValue(origin);
            glide->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }
    scheduleFade();
}

void DesktopCursorOverlay::scheduleFade()
{
    m_fade = Clock::current().schedule(fadeAfterMs, [this] {
        // The timer has fired, so its id is dropped before hide() could try to cancel it.
        m_fade.reset();
        if (!m_panel) {
            hide();
            return;
        }
        auto* fade = new QPropertyAnimation(m_panel, "windowOpacity", m_panel);
        fade->setDuration(180);
        fade->setEndValue(0.0);
        m_fading = fade;
        QObject::connect(fade, &QPropertyAnimation::finished, m_panel, [this] { hide(); });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

// Also forgets the point, so screenPoint() is empty afterwards. Deleting the panel clears the
// QPointer and takes its child animations along.
void DesktopCursorOverlay::hide()
{
    if (m_fade)
        Clock::current().cancel(*m_fade);
    m_fade.reset();
    m_point.reset();
    if (m_panel)
        delete m_panel.data();
    m_view = nullptr;
}
