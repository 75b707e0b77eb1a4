#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Named files of the library's resources (the portfolio deck and photo):
// built into the app, unless another set of folders is searched instead.
namespace libraryresources {

// The path of name.ext in the first folder that holds it; nothing when none does.
std::optional<QString> url(const QString& name, const QString& ext);

// The folders searched, in order; by default the built-in ":/library".
QStringList folders();
void setFolders(QStringList folders);

}  // namespace libraryresources
