#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <sys/types.h>

// The one way files are saved: a hidden temporary file in the same folder,
// written whole, flushed to disk, then renamed over the target. A reader sees
// the old file or the new one, never a part. The temporary file is removed on
// every failure; failures throw FileError.
namespace atomicfile {

struct Options {
    // Fail with EEXIST instead of replacing an existing target.
    bool noReplace = false;
    // Mode of a new file; an existing target keeps its own mode bits.
    std::optional<mode_t> mode;
    // Also flush the folder so the rename itself survives a crash.
    bool syncFolder = true;
    // Flush the file's bytes before the rename; off only for scratch copies
    // that are thrown away and never outlive a crash.
    bool syncData = true;
    // The app's own file: a link to a regular file is written through (as a
    // dotfiles setup expects); anything else but a regular file or nothing at
    // the path (a device, a FIFO, a folder, a dangling link) is left alone and
    // the write fails with EINVAL.
    bool ownFile = false;
    // Name of the temporary file in the target's folder, created exclusively;
    // by default a hidden name made from the target's.
    std::optional<QString> temporaryName;
};

void write(const QString& path, const QByteArray& data, const Options& options = {});

// The same, with the bytes given in pieces: produce calls sink with each in
// turn, and the file is complete when it returns. The disk starts on the
// pieces written while later ones are produced. Anything thrown by produce
// or the sink leaves the target as it was.
using Sink = std::function<void(QByteArrayView bytes)>;
void write(const QString& path, const std::function<void(const Sink&)>& produce, const Options& options = {});

// Saves over an existing file without losing a change made meanwhile: data is
// written to a temporary file beside path, which is then swapped with path's
// file in one step (RENAME_EXCHANGE). check gets a descriptor of the file that
// was swapped out, opened without following a link (-1 when it could not be
// opened); when check throws, the swap is undone and its error passes on.
// Afterwards the swapped-out file is removed. The file keeps its mode bits.
// Throws FileError, with EINVAL where the file system cannot swap.
void exchange(const QString& path, const QByteArray& data, const std::function<void(int displaced)>& check);

// Renames from to to only when to does not exist (RENAME_NOREPLACE, with a
// link-and-unlink fallback for files where the file system lacks it).
void renameNoReplace(const QString& from, const QString& to);

// Flushes the folder holding file, so a name just made there (a link, a
// rename) survives a crash; errors are ignored.
void syncFolderOf(const QString& file);

}  // namespace atomicfile
