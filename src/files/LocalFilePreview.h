#pragma once

#include <QString>
#include <optional>

namespace LocalFiles {

// The resolved path of a local HTML/HTM/SVG file that text names ("/…", "~/…"
// or a host-less "file:" URL), or nothing when text names no local file.
// Throws WorkspaceError "请指定本地文件。" / "只能预览本地 HTML 或 SVG 文件。",
// and the errors of resolved().
std::optional<QString> localPreview(const QString& text);

}  // namespace LocalFiles
