#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The write of one model-produced file through a hidden ".halvex-<UUID>"
// temporary file in the target's folder. Every failure throws one
// WorkspaceError "写入失败：<why>\n<path>"; the temporary file never stays.
namespace outputfilewriter {

struct Written {
    QString path;                     // the name actually used
    bool replaced = false;
    std::optional<QString> previous;  // the replaced file's text, when asked for
};

// exists: replace the regular file at target (never a link or folder); with
// readPrevious its earlier text is read first (a regular UTF-8 file of at
// most 1 MB, or the save fails). Otherwise the file is created by a rename
// that never replaces; with fresh a taken name moves on to stem-2.ext,
// stem-3.ext, ...
Written write(const QString& target, const QByteArray& bytes, bool exists, bool fresh, bool readPrevious);

}  // namespace outputfilewriter
