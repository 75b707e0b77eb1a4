#pragma once

#include <QPointer>
#include <QPushButton>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class DesktopView;
class QButtonGroup;
class QVBoxLayout;

// The right pane of the chat area: the workbench of a run or the docked
// browser, with a header of tabs between them while the browser is docked.
// Both come from their own folders through the window's services. The
// workbench is made afresh whenever the run it shows changes; it follows the
// window's state itself.
class RightPane : public QWidget {
    Q_OBJECT

public:
    explicit RightPane(DesktopView& view, QWidget* parent = nullptr);

    // Brings the header and the content in step with the window's state.
    void rebuild();
    QWidget* content() const { return m_content; }
    // The tabs "工作台" and "浏览器"; none without a docked browser or anything to inspect.
    QPushButton* workbenchTab() const { return m_workbenchTab; }
    QPushButton* browserTab() const { return m_browserTab; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildHeader(bool canInspect, bool showsBrowser);

    DesktopView& m_view;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_header;
    QPointer<QWidget> m_content;
    QPointer<QPushButton> m_workbenchTab;
    QPointer<QPushButton> m_browserTab;
    // What the content shows: the browser, or the workbench of a run (a null id: none).
    std::optional<std::pair<bool, QUuid>> m_shown;
};
