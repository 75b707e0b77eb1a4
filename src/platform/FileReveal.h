#pragma once

#include <QDBusConnection>
#include <QString>

// Shows a file or folder selected in the desktop's file manager
// (org.freedesktop.FileManager1.ShowItems). Does not wait for the answer; a
// bus without a file manager shows nothing.
namespace filereveal {

void showItem(const QString& path, const QDBusConnection& bus = QDBusConnection::sessionBus());

}  // namespace filereveal
