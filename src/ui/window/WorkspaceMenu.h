#pragma once

#include <QToolButton>

class DesktopView;

// The "工作区" menu of the daily layout: the registered modules other than the
// chat and the task record. Null when no such module is registered.
QToolButton* makeWorkspaceMenu(DesktopView& view, QWidget* parent);
