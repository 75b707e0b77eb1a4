/*
 * Splits a window width into sidebar, work area and right pane with plain arithmetic and no state.
 */
#include "ui/window/WorkspacePaneLayout.h"

#include <algorithm>
#include <cmath>

double WorkspacePaneLayout::sidebarWidthFor(double width)
{
    // A width of 1220 gives 268; 900 gives 198, raised to 208; 1300 gives 286, lowered to 276.
    return std::clamp(std::round(268.0 * width / 1220.0), 208.0, 276.0);
}

WorkspacePaneLayout WorkspacePaneLayout::compute(double width, bool sidebarVisible, bool paneOpen, double fraction)
{
    WorkspacePaneLayout layout;
    layout.sidebarWidth = sidebarVisible ? sidebarWidthFor(width) : 0;
    layout.columnWidth = std::max(width - layout.sidebarWidth, 0.0);
    if (!paneOpen) {
        layout.workWidth = layout.columnWidth;
        return layout;
    }
    if (layout.columnWidth >= sideBySideColumn) {
        const double available = layout.columnWidth - 1;
        // At the smallest column, 571, one pixel goes to the divider and any fraction gives 270
        // and 300.
        layout.paneWidth = std::min(std::max(fraction * available, minimumPane), available - minimumWork);
        layout.workWidth = available - layout.paneWidth;
        layout.sideBySide = true;
        return layout;
    }
    layout.compact = true;
    layout.workWidth = layout.columnWidth;
    layout.paneWidth = layout.columnWidth;
    return layout;
}
