#pragma once

#include "mcp/CatalogPlugin.h"
#include "mcp/MCPFunction.h"

#include <QStringList>

class QFont;
class QFrame;
class QLabel;
class QWidget;

// The small pieces the MCP server editor is drawn with.
namespace mcpsettingsparts {

// The font size and the placeholder colour of secondary text.
void secondaryStyle(QWidget* widget, int pixelSize);
// Plain text, word-wrapped, in the secondary style.
QLabel* secondaryLabel(const QString& text, int pixelSize, QWidget* parent);
QLabel* headline(const QString& text, QWidget* parent);
QFrame* divider(QWidget* parent);
// One tool's entry: its name, the note when its definition is held back, and its description.
QWidget* toolRow(const MCPFunction& tool, const QStringList& stale, const QFont& mono, QWidget* parent);
// Whether the plugin's sign-in goes through the browser.
bool signsInByBrowser(CatalogPlugin::Authorization authorization);

}  // namespace mcpsettingsparts
