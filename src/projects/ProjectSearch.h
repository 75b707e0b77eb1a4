#pragma once

#include "base/Access.h"
#include "base/CancellationToken.h"
#include "base/SourcePaths.h"
#include "base/ToolCallbacks.h"
#include "projects/process/DirectoryHandle.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>
#include <vector>

// The search_project_text tool and the text scanner behind it, with the entry
// filter that other listings of project folders share.
namespace ProjectSearch {

// The names no walk enters or reads, and the entry filter over them.
using sourcepaths::allowsEntry;
using sourcepaths::skippedDirectories;
using sourcepaths::skippedExtensions;
using sourcepaths::skippedFiles;

// Opens path (not following a link as its last component) and then each
// component below it relative to the one before, never following a link.
// Throws WorkspaceError "无法打开项目目录 …。" or "项目子目录不存在、是符号链接或无法访问。".
DirectoryHandle openDirectory(const QString& path, const QStringList& components);

// The validated arguments of one search.
struct Options {
    std::optional<QString> filePattern;  // fnmatch glob on file names
    QString query;                       // as sent, not trimmed
    QStringList path;                    // subdirectory components
    bool caseSensitive = true;
    int maxResults = 20;  // 1 to 60
    int context = 1;      // 0 to 3

    // Throws WorkspaceError with the message for the model.
    static Options fromArguments(const QJsonObject& arguments);
};

// The bounds of one scan; the defaults are the tool's.
struct Limits {
    qint64 entries = 16000;             // directory entries read
    qint64 bytes = 41943040;            // bytes read from files
    double seconds = 6;                 // on the monotonic clock
    qint64 fileBytes = 524288;          // larger files are skipped
    qint64 outputBytes = 24000;         // a block must keep the output below this
    int depth = 48;                     // folders this deep are not entered
};

struct OpenedRoot {
    DirectoryHandle handle;
    QString displayPath;
};

// The scan task: walks the opened folders and returns the report, followed by
// the folders that failed to open. Returns nothing when cancelled turned true.
// Runs on any thread.
std::optional<QString> scan(const Options& options, std::vector<OpenedRoot>& roots, int sourceFolderCount,
                            const QString& subdirectory, const QStringList& failedRoots,
                            const std::atomic<bool>& cancelled, const Limits& limits = Limits{});

const QJsonObject& definition();

// Runs one search_project_text call over the chat's source folders
// (directories, first = bound folder). Asks approve in the ask mode, and in
// the scoped mode for a "path" outside every source folder. Throws
// WorkspaceError, the callback's errors and Cancelled.
QCoro::Task<QString> perform(QJsonObject arguments, QStringList directories, Access mode, ApproveCallback approve,
                             CancellationToken cancellation = CancellationToken::none());

}  // namespace ProjectSearch
