#pragma once

#include <QSet>
#include <QString>

// The fixed tool-name sets the tool-call phase decides by.
namespace interfacetools {

// The browser tools, the desktop tools and read_window_text: 27 names. A call
// of one of them holds the app-wide interface lock while it runs.
bool isInterfaceTool(const QString& name);
bool isChromeTool(const QString& name);

// Tools whose thrown failure counts as a failed attempt of the interface-loop guard.
bool isLoopGuardFailureTool(const QString& name);
// The four read tools of the repeat-read guard.
bool isReadTool(const QString& name);
// The project action tools.
bool isProjectAction(const QString& name);
// The three web lookup tools.
bool isWebLookupTool(const QString& name);

}  // namespace interfacetools
