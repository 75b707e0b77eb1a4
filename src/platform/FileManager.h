#pragma once

#include <QString>

// The desktop's file manager over org.freedesktop.FileManager1.
namespace filemanager {

// Shows the file selected in a file manager window; does not wait for an answer.
void reveal(const QString& path);

}  // namespace filemanager
