#include "desktop/DesktopControls.h"

#include <QUuid>
#include <algorithm>

std::optional<QPointF> VisualTarget::normalizedPoint() const
{
    if (!windowFrame || !screenPoint || windowFrame->width() <= 1 || windowFrame->height() <= 1)
        return std::nullopt;
    const QRectF& frame = *windowFrame;
    const double x = (screenPoint->x() - frame.left()) / frame.width();
    const double y = (screenPoint->y() - frame.top()) / frame.height();
    return QPointF(std::clamp(x, 0.03, 0.97), std::clamp(y, 0.03, 0.97));
}

QPointF restingPoint(const QRectF& frame)
{
    return QPointF(frame.center().x(), frame.top() + std::min(0.38 * frame.height(), 220.0));
}

DesktopControls& DesktopControls::shared()
{
    static DesktopControls controls;
    return controls;
}

QString DesktopControls::add(ControlTarget target)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    m_items.emplace(id, std::move(target));
    return id;
}

const ControlTarget* DesktopControls::find(const QString& id) const
{
    auto found = m_items.find(id);
    return found == m_items.end() ? nullptr : &found->second;
}
