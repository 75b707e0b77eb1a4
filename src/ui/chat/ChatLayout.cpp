/*
 * Works out the side margins, the content width and the bubble limit from the given width alone.
 */
#include "ui/chat/ChatLayout.h"

#include <algorithm>

namespace chatlayout {

double sideMargin(double width)
{
    return std::min(std::max((width - 360) * 0.095, 12.0), 44.0);
}

double contentWidth(double width)
{
    return std::max(width - 2 * sideMargin(width), 1.0);
}

double bubbleWidth(double columnWidth)
{
    // At 400, f is 0.5 and the ratio 0.78, so a bubble may take 312.
    const double f = (columnWidth - 280) / 240;
    const double ratio = f >= 0 ? 0.86 - 0.16 * std::min(f, 1.0) : 0.86;
    return columnWidth * ratio;
}

}  // namespace chatlayout
