/*
 * Builds two alternative forms, a framed window and a pill, as children of one widget, and shows
 * one of them or neither. New input, collapsing, a changed area and drags all end in place(),
 * which picks the form, sizes the widget to it and positions it within the area. Children carry no
 * mouse handlers of their own apart from the buttons: their events come through eventFilter, which
 * turns them into hovering, drags, previews and expansion. A drag is held as a temporary
 * translation on top of a resting offset and is merged into it on release.
 */
#include "ui/monitor/FloatingVisualMonitorView.h"
#include "ui/kit/PlainText.h"
#include "trace/VisualSnapshotText.h"

#include "ui/monitor/ActivityAppIconView.h"
#include "ui/monitor/VisualFrameView.h"
#include "ui/kit/Icons.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Shared by the title bar and the pill; alpha 235 of 255 lets about 8 percent of what lies beneath
// show through.
const QColor material(0xF2, 0xF2, 0xF4, 235);

// Counts its own paints; draws a filled shape.
class Surface : public QWidget {
public:
    enum class Shape { window, bar, pill, border };
    Surface(Shape shape, QWidget* parent) : QWidget(parent), m_shape(shape)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // The border lies over the whole window, so without this it would take the clicks meant
        // for the buttons and the frame.
        if (shape == Shape::border)
            setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half the border's 0.6 pen width, so the stroke stays inside the widget instead of being
        // cut at its edge.
        const QRectF r = QRectF(rect()).adjusted(0.3, 0.3, -0.3, -0.3);
        switch (m_shape) {
        case Shape::window: {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 11, 11);
            painter.fillPath(path, palette().color(QPalette::Base));
            break;
        }
        case Shape::bar: {
            painter.fillRect(rect(), material);
            const QColor dots[3] = {QColor(0xFF, 0x5F, 0x57), QColor(0xFE, 0xBC, 0x2E), QColor(0x28, 0xC8, 0x40)};
            for (int i = 0; i < 3; ++i) {
                QColor c = dots[i];
                c.setAlphaF(0.75f);
                painter.setPen(Qt::NoPen);
                painter.setBrush(c);
                // The dots start at 7, 15 and 23 and the last ends at 28, short of the 32 pixels
                // the title leaves free.
                painter.drawEllipse(QRectF(7 + i * 8, height() / 2.0 - 2.5, 5, 5));
            }
            break;
        }
        case Shape::pill: {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
            painter.fillPath(path, material);
            break;
        }
        case Shape::border:
            painter.setPen(QPen(QColor(0, 0, 0, int(0.11 * 255)), 0.6));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(r, 11, 11);
            break;
        }
    }

private:
    Shape m_shape;
};

// The effect belongs to the widget it is set on, and a widget holds only one at a time. The window
// and the pill each get their own, since only one of them is shown.
void addShadow(QWidget* widget)
{
    auto* shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 8);
    shadow->setColor(QColor(0, 0, 0, int(0.16 * 255)));
    widget->setGraphicsEffect(shadow);
}

}  // namespace

FloatingVisualMonitorView::FloatingVisualMonitorView(VisualActivityActions actions, LiveVisualMonitor monitor,
                                                     bool live, std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)), m_monitor(std::move(monitor)), m_live(live),
      m_close(std::move(close))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // refresh() uses the child widgets and the first control without checking them, so build() has
    // to come first.
    build();
    refresh();
}

// x is zero at the trailing edge and negative to the left of it, y counts down from the top. For
// an area of 786 by 592 and a monitor of 238 by 154, x stays within -548 to 0 and y within 0 to
// 438, so resting at zero and dragging by (-600, 50) gives (-548, 50). A monitor larger than the
// area is pinned at zero.
QSizeF FloatingVisualMonitorView::offset(QSizeF area, QSizeF translation, QSizeF resting, QSizeF monitorSize)
{
    const double minX = std::min(monitorSize.width() - area.width(), 0.0);
    const double maxY = std::max(area.height() - monitorSize.height(), 0.0);
    // The resting offset is clamped before the translation is added, so after the area has shrunk
    // a drag starts from where the monitor is seen, not from a point outside.
    const double x0 = std::min(std::max(resting.width(), minX), 0.0);
    const double y0 = std::min(std::max(resting.height(), 0.0), maxY);
    const double x1 = x0 + translation.width();
    const double y1 = y0 + translation.height();
    return QSizeF(std::min(std::max(x1, minX), 0.0), std::max(std::min(y1, maxY), 0.0));
}

QToolButton* FloatingVisualMonitorView::control(const QString& symbol, const QString& help,
                                                std::function<void()> action)
{
    auto* button = new QToolButton(m_bar);
    button->setAutoRaise(true);
    button->setIcon(icons::icon(symbol, 9, QColor(0x3A, 0x3A, 0x3C)));
    button->setIconSize(QSize(9, 9));
    button->setFixedSize(13, 17);
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setObjectName(symbol);
    button->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;padding:0;}"));
    connect(button, &QToolButton::clicked, this, [action = std::move(action)] { action(); });
    // Hidden until setHovering shows the whole list. The order of the calls matters too: refresh()
    // takes the first control for the switch button.
    button->hide();
    m_controls.append(button);
    return button;
}

void FloatingVisualMonitorView::build()
{
    m_window = new Surface(Surface::Shape::window, this);
    m_window->setObjectName(QStringLiteral("FloatingVisualMonitor"));
    m_window->installEventFilter(this);
    auto* column = new QVBoxLayout(m_window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new Surface(Surface::Shape::bar, m_window);
    m_bar->setFixedHeight(int(titleHeight));
    m_bar->installEventFilter(this);
    m_bar->setCursor(Qt::OpenHandCursor);
    // The title is not part of the row layout; setHovering() and place() set its geometry, which
    // keeps it centred on the bar whatever the buttons take.
    m_title = plaintext::label(QString(), m_bar);
    QFont font = m_title->font();
    font.setPixelSize(10);
    m_title->setFont(font);
    m_title->setAlignment(Qt::AlignCenter);
    // Lets presses on the title reach the bar, where a drag begins.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_title->setStyleSheet(QStringLiteral("color:#2C2C2E;"));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(7, 0, 7, 0);
    row->setSpacing(3);
    row->addStretch(1);
    // Reads m_monitor when the button is clicked, so the action gets the latest snapshot and not
    // the one present at construction.
    const auto snapshot = [this] { return m_monitor.snapshot; };
    row->addWidget(control(QStringLiteral("arrow.up.forward.app"), QString(),
                           [this, snapshot] { m_actions.bringForward(snapshot()); }));
    row->addWidget(control(QStringLiteral("minus"), QStringLiteral("收起小窗"), [this] { setCollapsed(true); }));
    row->addWidget(control(QStringLiteral("xmark"), QStringLiteral("关闭小窗"), [this] {
        if (m_close)
            m_close();
    }));
    m_bar->setLayout(row);
    column->addWidget(m_bar);

    // Without an image the frame starts with an empty reference; shown() keeps the window hidden
    // in that case.
    VisualFrameView::Input input{m_monitor.snapshot.image.value_or(ChatImageReference{}), m_monitor.snapshot, m_live};
    m_frame = new VisualFrameView(m_actions, input, false, cursorSize, m_window);
    m_frame->setCursor(Qt::PointingHandCursor);
    m_frame->installEventFilter(this);
    m_frame->setAccessibleName(QStringLiteral("放大查看"));
    column->addWidget(m_frame, 1);
    // Left out of the column, which would give it a strip of its own. place() finds it by object
    // name and stretches it over the window, so the name must match there.
    auto* border = new Surface(Surface::Shape::border, m_window);
    border->raise();
    border->setObjectName(QStringLiteral("MonitorBorder"));
    addShadow(m_window);

    m_pill = new Surface(Surface::Shape::pill, this);
    m_pill->setObjectName(QStringLiteral("FloatingVisualMonitor"));
    m_pill->setCursor(Qt::PointingHandCursor);
    m_pill->installEventFilter(this);
    auto* pillRow = new QHBoxLayout(m_pill);
    pillRow->setContentsMargins(10, 6, 10, 6);
    pillRow->setSpacing(6);
    m_pillIcon = new ActivityAppIconView(m_monitor.snapshot, m_pill);
    m_pillIcon->setFixedSize(16, 16);
    pillRow->addWidget(m_pillIcon);
    m_pillText = plaintext::label(QString(), m_pill);
    m_pillText->setAttribute(Qt::WA_TransparentForMouseEvents);
    pillRow->addWidget(m_pillText);
    addShadow(m_pill);
}

QWidget* FloatingVisualMonitorView::shown() const
{
    if (m_collapsed)
        return m_pill;
    // Without an image there is no window to show, but a collapsed monitor still has its pill.
    return m_monitor.snapshot.image ? m_window : nullptr;
}

int FloatingVisualMonitorView::paintCount() const
{
    int count = m_frame->paintCount();
    // The casts hold because build() creates all three as Surface; the border's paints are not
    // counted.
    for (QWidget* widget : {m_window, m_bar, m_pill})
        count += static_cast<Surface*>(widget)->paints;
    return count;
}

void FloatingVisualMonitorView::setInput(const LiveVisualMonitor& monitor, bool live)
{
    if (monitor == m_monitor && live == m_live)
        return;
    m_monitor = monitor;
    m_live = live;
    refresh();
}

void FloatingVisualMonitorView::setArea(const QRect& area)
{
    if (area == m_area)
        return;
    m_area = area;
    place();
}

void FloatingVisualMonitorView::setCollapsed(bool collapsed)
{
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    // Hides the buttons now, so that expanding again starts without them until the pointer enters
    // the window.
    if (collapsed)
        setHovering(false);
    refresh();
}

void FloatingVisualMonitorView::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    for (QToolButton* button : m_controls)
        button->setVisible(hovering);
    // Three 13-pixel buttons, two gaps of 3 and the margin of 7 make 52. Padding both sides alike
    // keeps the title centred: a 238-pixel bar leaves it 134 while hovered and 174 otherwise.
    // place() repeats these numbers.
    const int padding = hovering ? 52 : 32;
    m_title->setGeometry(padding, 0, std::max(0, m_bar->width() - 2 * padding), int(titleHeight));
}

void FloatingVisualMonitorView::refresh()
{
    const OperationVisualSnapshot& snapshot = m_monitor.snapshot;
    const QString title = snapshot.targetLabel.value_or(snapshot.appName);
    // Texts are set only when they differ, which spares a repaint when only the frame has changed.
    if (m_title->text() != title)
        m_title->setText(title);
    const QString switchHelp = QStringLiteral("切换到") + snapshot.appName;
    m_controls[0]->setToolTip(plaintext::toolTip(switchHelp));
    m_controls[0]->setAccessibleName(switchHelp);
    // With no image the frame keeps its last input, which is not seen because shown() then never
    // picks the window.
    if (snapshot.image)
        m_frame->setInput({*snapshot.image, snapshot, m_live});
    m_pillIcon->setSnapshot(snapshot);
    const QString status = visualsnapshot::status(snapshot, m_live);
    if (m_pillText->text() != status)
        m_pillText->setText(status);
    // Comes last because the pill's size follows from the status text just set, and because the
    // image may have come or gone.
    place();
}

void FloatingVisualMonitorView::place()
{
    QWidget* form = shown();
    m_window->setVisible(form == m_window);
    m_pill->setVisible(form == m_pill);
    if (!form) {
        setFixedSize(0, 0);
        return;
    }
    const QSizeF area = m_area.size();
    QSize size;
    if (form == m_window) {
        // Before the first setArea() the area is empty, so the window is sized to nothing. Later
        // it is 238 by 154 at most, or the area's own size where that is smaller.
        size = QSize(int(std::min(area.width(), maxWidth)), int(std::min(area.height(), maxHeight)));
        m_window->setFixedSize(size);
        for (QObject* child : m_window->children())
            if (child->objectName() == u"MonitorBorder")
                static_cast<QWidget*>(child)->setGeometry(m_window->rect());
        const int padding = m_hovering ? 52 : 32;
        m_title->setGeometry(padding, 0, std::max(0, size.width() - 2 * padding), int(titleHeight));
    } else {
        m_pill->adjustSize();
        size = m_pill->sizeHint();
        m_pill->setFixedSize(size);
    }
    m_monitorSize = QSizeF(size);
    form->move(0, 0);
    setFixedSize(size);
    // Uses the resting offset without changing it, so a monitor pushed inwards by a shrinking area
    // returns to its old place when the area grows again.
    const QSizeF shift = offset(area, m_translation, m_resting, m_monitorSize);
    // QRect::right() is one less than the true edge, hence the + 1. For an area of (0, 8, 786,
    // 592) and a width of 238 the resting position is x = 786 - 238 = 548, y = 8.
    move(int(std::round(m_area.right() + 1 - size.width() + shift.width())),
         int(std::round(m_area.top() + shift.height())));
}

void FloatingVisualMonitorView::dragBy(QSizeF translation)
{
    // The translation is the total since the press, not a step since the last move, so it replaces
    // the earlier value.
    m_translation = translation;
    place();
}

void FloatingVisualMonitorView::endDrag(QSizeF translation)
{
    // Stores the clamped result, so any distance dragged beyond the edge is forgotten. The
    // translation must then be zeroed, or place() would add it a second time.
    m_resting = offset(m_area.size(), translation, m_resting, m_monitorSize);
    m_translation = QSizeF(0, 0);
    place();
}

bool FloatingVisualMonitorView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::Enter)
            setHovering(true);
        else if (event->type() == QEvent::Leave)
            setHovering(false);
    } else if (watched == m_bar) {
        // Only mouse events reach the cases below.
        auto* mouse = dynamic_cast<QMouseEvent*>(event);
        switch (mouse ? event->type() : QEvent::None) {
        case QEvent::MouseButtonPress:
            if (mouse->button() == Qt::LeftButton) {
                // Global coordinates are needed because the widget moves with the pointer, which
                // would make local positions shift during the drag.
                m_pressAt = mouse->globalPosition();
                m_dragging = false;
                return true;
            }
            break;
        case QEvent::MouseMove:
            if (m_pressAt) {
                const QPointF moved = mouse->globalPosition() - *m_pressAt;
                // Small jitters do not move the window: (2, 2) is 2.8 pixels away and is ignored,
                // (3, 0) starts the drag. From then on the whole distance counts, and coming back
                // within 3 pixels does not end it.
                if (!m_dragging && std::hypot(moved.x(), moved.y()) >= 3)
                    m_dragging = true;
                if (m_dragging)
                    dragBy(QSizeF(moved.x(), moved.y()));
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (m_pressAt) {
                const QPointF moved = mouse->globalPosition() - *m_pressAt;
                if (m_dragging)
                    endDrag(QSizeF(moved.x(), moved.y()));
                m_pressAt.reset();
                m_dragging = false;
                // Press, move and release are consumed together, so the bar's own handling never
                // sees part of a drag.
                return true;
            }
            break;
        default:
            break;
        }
    } else if (watched == m_frame || watched == m_pill) {
        // The type is tested before the cast, as other kinds of events arrive here too.
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (watched == m_frame)
                m_actions.showPreview(m_monitor.snapshot);
            else
                setCollapsed(false);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
