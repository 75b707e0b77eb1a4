/*
 * Computes the window's preferred size for a screen area and, for a frame well below it, a centred
 * replacement.
 */
#include "ui/navigation/MainWindowSize.h"

#include <algorithm>
#include <cmath>

namespace MainWindowSize {

QSize preferredSize(const QRectF& visible)
{
    const double w = visible.width();
    const double h = visible.height();
    if (!(w > 0) || !(h > 0))
        return {defaultWidth, defaultHeight};
    // The available width beats the minimum: 1000 gives 952, 680 gives 660, and 600 gives 600.
    const double width = std::floor(std::min({std::max(w - margin, double(minimumWidth)), w, double(defaultWidth)}));
    const double height =
        std::floor(std::min({std::max(h - margin, double(minimumHeight)), h, double(defaultHeight)}));
    return {int(width), int(height)};
}

std::optional<QRect> replacingLegacyDefault(const QRectF& frame, const QRectF& visible)
{
    const QRectF v = visible.normalized();
    if (!(std::abs(visible.width()) > 0) || !(std::abs(visible.height()) > 0))
        return std::nullopt;
    const QSize s = preferredSize(v);
    // One short axis is enough: against a preferred 1220 × 800, a width below 1200 or a height
    // below 780 is replaced.
    if (!(std::abs(frame.width()) < s.width() - tolerance) && !(std::abs(frame.height()) < s.height() - tolerance))
        return std::nullopt;
    auto origin = [](double min, double max, double mid, double size) {
        // Centres first, then clamps to the area; the left or top edge wins if both limits
        // conflict.
        return std::round(std::max(min, std::min(max - size, mid - size / 2)));
    };
    const double x = origin(v.left(), v.right(), v.center().x(), s.width());
    const double y = origin(v.top(), v.bottom(), v.center().y(), s.height());
    return QRect(int(x), int(y), s.width(), s.height());
}

}  // namespace MainWindowSize
