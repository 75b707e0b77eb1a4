#pragma once

#include <QString>

// The user's standard folders after xdg-user-dirs ($XDG_CONFIG_HOME/user-dirs.dirs),
// looked up without creating them. Every call reads the files afresh.
namespace userfolders {

// The value of key ("XDG_DOCUMENTS_DIR") in user-dirs.dirs with "$HOME" expanded;
// empty when unset or not absolute, or when the file is not a regular file of at most 64 KB.
QString configured(const QString& key);

QString desktop();    // XDG_DESKTOP_DIR, else ~/Desktop
QString downloads();  // XDG_DOWNLOAD_DIR, else ~/Downloads

}  // namespace userfolders
