#pragma once

#include <QString>
#include <QStringList>

namespace LiveStudioSmoke {

// The names a run of either mode writes at the top of its output folder.
const QStringList& outputNames();

// The folder as an absolute path with "." and ".." resolved away.
QString standardised(const QString& folder);

// Creates the folder with its parents (an existing one is used as it is) and
// refuses one whose top level already holds an output name: Failure
// "输出文件已存在，请指定新的实测目录。". A folder that cannot be made or listed
// throws another error.
void claimOutputFolder(const QString& folder);

inline const QString folderTakenText = QStringLiteral("输出文件已存在，请指定新的实测目录。");

}  // namespace LiveStudioSmoke
