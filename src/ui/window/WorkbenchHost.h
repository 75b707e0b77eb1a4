#pragma once

#include "ui/inspector/InspectorFileRules.h"
#include "ui/inspector/PreviewSandbox.h"

class DesktopView;
class QWidget;

// The right pane's workbench for the window: an inspector workbench of the
// run the window shows, fed with the window's state whenever it changes,
// asking the inspector's core for its rules.
namespace workbenchhost {
QWidget* make(DesktopView& view, QWidget* parent);
InspectorFileRules rules();
PreviewSandbox sandbox();
}  // namespace workbenchhost
