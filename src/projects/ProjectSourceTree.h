#pragma once

#include <QString>
#include <QStringList>

namespace ProjectOverview {

// The header "项目文件树（最多三级、100 项）" and at most 100 entries three
// levels deep, sorted per folder: "dir/" and "file  (N B)". Hidden, skipped
// and credential names, links and special files are left out; at most 8,000
// directory entries are read. Never fails.
QStringList sourceTree(const QString& folder);

}  // namespace ProjectOverview
