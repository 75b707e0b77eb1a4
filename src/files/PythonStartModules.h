#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// `python3 -m pip` and `python3 -m venv` put the folder they start in first on Python's import path: a module
// there named as one they import once started (pip itself, logging, json, ...) is run in its place. The names
// are asked of the user's own python3, started in an empty folder, by what it reports importing.
namespace pythonstartmodules {

// The top-level module a file at relative (a path below a folder Python looks in, "/" between its names) is
// taken for: "X.py", "X.pyc", "X.so" or "X.<tag>.so" there, or a package's "X/__init__.*"; nullopt for any other.
std::optional<QByteArray> moduleName(QByteArrayView relative);

// Why a module named name may not land without a card at the top of a working folder: the user's python3 imports
// a module of that name from the folder it starts in when it runs pip or venv there. nullopt when it does not, or
// the user has no python3. The names are asked once a process (a few seconds at most): off the main thread.
std::optional<QString> refusal(const QByteArray& name);

}  // namespace pythonstartmodules
