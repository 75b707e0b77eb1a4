#pragma once

#include <QDBusConnection>
#include <QString>
#include <functional>

// Shows a file or folder selected in the desktop's file manager
// (org.freedesktop.FileManager1.ShowItems). Does not wait for the answer.
// When no file manager takes the request (no bus, or the call fails),
// fallback runs instead, on the main thread; without one nothing is shown.
namespace filereveal {

void showItem(const QString& path, const QDBusConnection& bus = QDBusConnection::sessionBus(),
              std::function<void()> fallback = {});

// Opens folder itself with xdg-open, detached; does nothing without xdg-open.
void openFolder(const QString& folder);

}  // namespace filereveal
