#pragma once

#include "store/Area.h"

#include <QList>
#include <QString>
#include <QToolButton>

#include <utility>

class DesktopView;

// The "工作区" menu of the daily layout: the registered modules other than the
// chat and the task record.
using WorkspaceMenuItems = QList<std::pair<QString, Area>>;

// The items the menu lists for what view has registered.
WorkspaceMenuItems workspaceMenuItems(const DesktopView& view);

// The menu's button listing items; null when there are none.
QToolButton* makeWorkspaceMenu(DesktopView& view, const WorkspaceMenuItems& items, QWidget* parent);
