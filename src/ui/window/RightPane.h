#pragma once

#include <QWidget>
#include <functional>

class DesktopView;

// The right pane of the chat area: the workbench of a run or the docked
// browser. Both are provided by their own issues through the factories here;
// until then the pane is an empty panel with its header.
class RightPane : public QWidget {
    Q_OBJECT

public:
    using Factory = std::function<QWidget*(DesktopView& view, QWidget* parent)>;
    static void setWorkbenchFactory(Factory factory);
    static void setBrowserFactory(Factory factory);

    explicit RightPane(DesktopView& view, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DesktopView& m_view;
};
