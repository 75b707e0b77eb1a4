#pragma once

#include "store/Run.h"
#include "ui/kit/SkinPalette.h"
#include "ui/navigation/TaskHistoryFilter.h"

#include <QScrollArea>

class ModuleRegistry;
class QVBoxLayout;
class TaskListHost;

// The task list: one card per recorded run that the sidebar's filter keeps,
// in stored order, built as it is scrolled to, each with its title, status, latest step, start time and
// the button that opens the run's conversation.
class TaskListPage : public QScrollArea {
    Q_OBJECT

public:
    explicit TaskListPage(TaskListHost& host, QWidget* parent = nullptr);
    void rebuild();
    TaskHistoryFilter shownFilter() const { return m_filter; }
    // Registers the page as the work area of the task module (once).
    static void registerModule(ModuleRegistry& modules);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Rebuilds now when the page is shown, else when it is next shown.
    void rebuildWhenShown();
    QWidget* makeCard(const Run& run, QWidget* parent);

    TaskListHost& m_host;
    TaskHistoryFilter m_filter = TaskHistoryFilter::all;
    SkinPalette m_ink = SkinPalette::classic();
    bool m_stale = false;
    QWidget* m_column;
    QVBoxLayout* m_layout;
};
