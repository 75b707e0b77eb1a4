/*
 * Turns drags, arrow keys and assistive actions into a pane fraction for two callbacks, without
 * resizing anything itself. The owner passes the current widths and the callbacks to configure; a
 * press records the start, moves report live fractions, and a release or a step commits one. The
 * stored width changes only through configure, so a step is measured from the last width given
 * there.
 */
#include "ui/window/BrowserSplitHandle.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

namespace {

// The handle as assistive technologies see it: a splitter that steps by increment and decrement.
class SplitHandleAccessible : public QAccessibleWidget {
public:
    explicit SplitHandleAccessible(BrowserSplitHandle* handle) : QAccessibleWidget(handle, QAccessible::Splitter) {}

    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    void doAction(const QString& name) override
    {
        auto* handle = static_cast<BrowserSplitHandle*>(widget());
        if (name == increaseAction())
            handle->increment();
        else if (name == decreaseAction())
            handle->decrement();
    }
};

QAccessibleInterface* accessibleHandle(const QString& className, QObject* object)
{
    // Null for other classes lets Qt try its remaining factories; the matching class name is what
    // makes the cast valid.
    if (className == QLatin1String(BrowserSplitHandle::staticMetaObject.className()) && object->isWidgetType())
        return new SplitHandleAccessible(static_cast<BrowserSplitHandle*>(object));
    return nullptr;
}

}  // namespace

BrowserSplitHandle::BrowserSplitHandle(QWidget* parent) : QWidget(parent)
{
    // The static runs the install once per process, however many handles are created.
    static const bool installed = (QAccessible::installFactory(accessibleHandle), true);
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("BrowserSplitDivider"));
    setAccessibleName(QStringLiteral("调整浏览器宽度"));
    setCursor(Qt::SizeHorCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_NoSystemBackground);
}

double BrowserSplitHandle::clampedFraction(double paneWidth, double totalWidth)
{
    // One point goes to the divider. The 300 limit is applied last, so it wins over the 270
    // minimum when both do not fit. With a total of 1001, a pane of 100 gives 270 / 1000 = 0.27
    // and one of 900 gives 700 / 1000 = 0.7.
    const double available = std::max(totalWidth - 1, 1.0);
    const double width = std::min(std::max(paneWidth, 270.0), available - 300);
    return width / available;
}

void BrowserSplitHandle::configure(double browserWidth, double totalWidth, std::function<void(double)> onDrag,
                                std::function<void(double)> onCommit)
{
    m_browserWidth = browserWidth;
    m_totalWidth = totalWidth;
    m_onDrag = std::move(onDrag);
    m_onCommit = std::move(onCommit);
}

void BrowserSplitHandle::mousePressEvent(QMouseEvent* event)
{
    m_origin = Origin{event->scenePosition().x(), m_browserWidth};
    event->accept();
}

void BrowserSplitHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_origin || !m_onDrag)
        return;
    // Moving left widens the pane: 400 wide and pressed at x 600, a move to 560 gives 440. Scene
    // positions are used because the handle itself may move under the pointer during the drag.
    const double w = m_origin->browserWidth + m_origin->x - event->scenePosition().x();
    m_onDrag(clampedFraction(w, m_totalWidth));
}

void BrowserSplitHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_origin)
        return;
    const Origin origin = *m_origin;
    // Cleared before the callback, so dragging() is already false when the commit arrives.
    m_origin.reset();
    if (m_onCommit)
        m_onCommit(clampedFraction(origin.browserWidth + origin.x - event->scenePosition().x(), m_totalWidth));
}

void BrowserSplitHandle::increment()
{
    if (m_onCommit)
        m_onCommit(clampedFraction(m_browserWidth + 16, m_totalWidth));
}

void BrowserSplitHandle::decrement()
{
    if (m_onCommit)
        m_onCommit(clampedFraction(m_browserWidth - 16, m_totalWidth));
}

void BrowserSplitHandle::keyPressEvent(QKeyEvent* event)
{
    // The keyboard stands in for the assistive increment and decrement.
    if (event->key() == Qt::Key_Left)
        increment();
    else if (event->key() == Qt::Key_Right)
        decrement();
    else
        QWidget::keyPressEvent(event);
}
