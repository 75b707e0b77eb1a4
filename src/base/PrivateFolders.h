#pragma once

#include <QString>

// The one maker of the app's folders: every folder the app creates is the
// user's alone, whichever part of the app makes it first.
namespace privatefolders {

// Makes folder and each missing parent with mode 0700, whatever the umask; a
// folder already there (or a link to one) is left as it is. Throws FileError.
void make(const QString& folder);

}  // namespace privatefolders
