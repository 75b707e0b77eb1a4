#pragma once

#include "store/AppUpdates.h"
#include "ui/kit/AlertWidth.h"

#include <functional>

class QWidget;

// Shows the update checker's notices as alerts over the main window.
namespace UpdateAlerts {

// The least width of an alert, in pixels.
inline constexpr int minimumWidth = alertwidth::minimum;

AppUpdates::Presenter presenter(AppUpdates& updates, std::function<QWidget*()> window);

}  // namespace UpdateAlerts
