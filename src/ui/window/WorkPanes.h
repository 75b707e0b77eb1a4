#pragma once

#include "store/Area.h"
#include "ui/window/RightPane.h"
#include "ui/window/WorkspacePaneLayout.h"

#include <QPointer>
#include <QWidget>

class BrowserSplitHandle;
class ChatColumn;
class DesktopView;
class QButtonGroup;
class QPushButton;
class RightPane;

// The work column below its header or title strip: the work area of the
// current module and, in the chat area, the right pane beside it (or over it
// in the compact layout) with the divider and its split handle.
class WorkPanes : public QWidget {
    Q_OBJECT

public:
    explicit WorkPanes(DesktopView& view, QWidget* parent = nullptr);

    void apply(const WorkspacePaneLayout& layout);
    // Creates the module page afresh when the area changed; refreshes the chat column.
    void rebuild();

    QWidget* workArea() const { return m_work; }
    RightPane* rightPane() const { return m_pane; }
    BrowserSplitHandle* handle() const { return m_handle; }
    QWidget* compactPicker() const { return m_picker; }
    ChatColumn* chatColumn() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    // The selected chat and its project folder to the chat's terminal layout.
    void showChatTerminal();

    DesktopView& m_view;
    WorkspacePaneLayout m_layout;
    std::optional<Area> m_area;
    QPointer<QWidget> m_work;
    QPointer<RightPane> m_pane;
    bool m_paneWasOpen = false;
    bool m_plain = true;
    QWidget* m_divider = nullptr;
    BrowserSplitHandle* m_handle = nullptr;
    QWidget* m_picker = nullptr;
    QPushButton* m_showWork = nullptr;
    QPushButton* m_showPane = nullptr;
};
