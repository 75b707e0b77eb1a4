#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

// The work of the reading tools, after the paths were resolved and approved.
namespace LocalFiles {

// "目录：" + requested + "\n共 N 项\n" + at most 200 sorted names.
QString listDirectory(const QString& target, const QString& requested);
// The file's text or a numbered range of it, at most 24,000 characters.
QString readTextFile(const QString& target, const QString& requested, const QJsonObject& arguments);
// Several files, (resolved, requested) in order, at most 48,000 characters in all.
QString readMultipleFiles(const QList<QPair<QString, QString>>& files, bool lineNumbers);

}  // namespace LocalFiles
