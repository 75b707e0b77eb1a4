#pragma once

#include <QColor>
#include <QIcon>
#include <QPainterPath>

// The glyph of a project group without a symbol of its own: the closed
// folder while collapsed, an open-folder outline while expanded.
namespace SidebarProjectFolder {

// The open folder as one path in a 16 x 16 box.
QPainterPath openOutline();
QIcon icon(bool expanded, const QColor& colour);

}  // namespace SidebarProjectFolder
