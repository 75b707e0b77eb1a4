#pragma once

#include "files/LocalFileOperation.h"

#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>

// Paths of the local file tools are absolute path texts ("file URLs").
namespace LocalFiles {

// Lexical normalisation: "." and empty pieces dropped, ".." removes the piece
// before it (never above the root). Always absolute; the disk is not consulted.
QString normalized(const QString& path);

// A model's path argument (absent = undefined JSON value) taken against a base
// keyword ("workspace", "desktop", "documents", "downloads", "home") and the bound
// directory. Throws WorkspaceError "请提供有效的本机文件路径。" / "无法识别文件位置。",
// or FileError when the product folder cannot be created.
// The pieces the model wrote are taken as named() takes them; those of the folder it is taken against stay.
QString path(const QJsonValue& value, const QJsonValue& base, const std::optional<QString>& directory);

// A normalised path whose pieces may write a name's bytes that are not UTF-8 as \xNN (80..ff), as
// the tools show them: piece by piece from the root, a piece that names nothing as written but
// whose bytes name something there is that name; one that names nothing either way, and all after
// it, stay as written. The pieces path shares with settled from the root stay as they are. Throws
// WorkspaceError naming both when both are there.
QString named(const QString& path, const QString& settled = {});

// Throws WorkspaceError when a path text stands for no bytes of its own: a lone surrogate outside
// U+DC80..U+DCFF (rawname's bytes), or such bytes that form a UTF-8 character, which is that name.
void checkNameBytes(const QString& raw);

// The product folder "Tamsel" in the user's documents folder, created with its parents.
QString productFolder();

// path with every symbolic link of its existing part resolved; a tail that does
// not exist yet is appended as written. Throws WorkspaceError
// "路径中有失效的符号链接：" for a dangling link, else the error of fileError().
QString resolved(const QString& path);

// Whether path must be treated as holding credentials (judged as written).
bool sensitive(const QString& path);

// Resolution of one call's paths: for copy, move and trash the named item
// itself is kept (only its parent is resolved); otherwise resolved().
QStringList resolveTargets(Operation operation, const QStringList& paths);

// (root as given, resolved root) for each root that resolves; others are left out.
QList<QPair<QString, QString>> resolveRoots(const QStringList& roots);

// One display text per pair: the requested path, plus "（实际位置 …）" when the
// resolved path differs.
QStringList locationNotes(const QStringList& requested, const QStringList& resolved);

// Creates path and its missing parents. An existing folder (or a link to one)
// is fine; anything else there fails. Throws FileError.
void createFolders(const QString& path, mode_t mode = 0777);

// The non-empty components of path.
QStringList components(const QString& path);
// Whether the components of path begin with all components of prefix.
bool hasPrefixComponents(const QString& path, const QString& prefix);

}  // namespace LocalFiles
