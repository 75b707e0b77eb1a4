#pragma once

// How the window's width is shared by the sidebar, the work area and the right pane.
struct WorkspacePaneLayout {
    double sidebarWidth = 0;
    double columnWidth = 0;
    double workWidth = 0;
    double paneWidth = 0;
    bool sideBySide = false;
    bool compact = false;

    static constexpr double minimumPane = 270;
    static constexpr double minimumWork = 300;
    static constexpr double sideBySideColumn = minimumPane + minimumWork + 1;

    // width: the window content width; paneOpen: the chat area shows the right
    // pane; fraction: the right pane's share of the column minus the divider.
    static WorkspacePaneLayout compute(double width, bool sidebarVisible, bool paneOpen, double fraction);
    // The sidebar's width for a window content width.
    static double sidebarWidthFor(double width);

    bool operator==(const WorkspacePaneLayout&) const = default;
};
