#pragma once

#include <QString>
#include <functional>

class QWidget;

// Named actions that assistive technologies can run on a widget, for
// controls that show only under the pointer.
namespace NamedAccessibleActions {

void add(QWidget* widget, const QString& name, std::function<void()> run);

}  // namespace NamedAccessibleActions
