#pragma once

#include <QString>
#include <exception>
#include <optional>

namespace LocalFiles {

// The error to throw instead of a failed file operation on path: a
// FileAccessDenied when the failure or its cause is a permission refusal,
// otherwise a WorkspaceError "无法完成文件操作：" with the system's description.
std::exception_ptr fileError(std::exception_ptr failure, const QString& path);

// The errno a failure carries (FileError, std::system_error or FileAccessDenied), if any.
std::optional<int> errnoOf(std::exception_ptr failure);

}  // namespace LocalFiles
