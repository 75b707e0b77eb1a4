#include "ui/kit/ToolTipWidth.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QScreen>
#include <algorithm>

namespace {

// Room kept free on either side of a tooltip as wide as its screen.
constexpr int kMargin = 8;

}  // namespace

void ToolTipWidth::install()
{
    static ToolTipWidth* watcher = nullptr;
    if (watcher || !qApp)
        return;
    watcher = new ToolTipWidth(qApp);
    qApp->installEventFilter(watcher);
}

int ToolTipWidth::widest(int width)
{
    return std::max(width - 2 * kMargin, 1);
}

bool ToolTipWidth::eventFilter(QObject* watched, QEvent* event)
{
    // The toolkit sizes a tooltip before it shows it, and again when it shows another text in it.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Resize) && watched->isWidgetType()
        && watched->inherits("QTipLabel"))
        fit(static_cast<QLabel*>(watched));
    return false;
}

void ToolTipWidth::fit(QLabel* tip)
{
    const QScreen* screen = tip->screen();
    if (m_fitting || !screen)
        return;
    const QRect area = screen->geometry();
    const int limit = widest(area.width());
    if (tip->width() <= limit)
        return;
    m_fitting = true;
    tip->setWordWrap(true);
    tip->resize(limit, std::min(tip->heightForWidth(limit), area.height()));
    QPoint at = tip->pos();
    at.setX(std::clamp(at.x(), area.left() + kMargin, area.right() + 1 - kMargin - tip->width()));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - tip->height())));
    tip->move(at);
    m_fitting = false;
}
