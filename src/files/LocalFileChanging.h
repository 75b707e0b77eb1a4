#pragma once

#include "base/CancellationToken.h"
#include "files/LocalFileCallbacks.h"
#include "files/SurgicalEdit.h"

#include <QCoroTask>
#include <QString>

// The work of the changing tools, after the paths were resolved and approved.
// target is the resolved path, requested the path the model named.
namespace LocalFiles {

QString createDirectory(const QString& target, const QString& requested);
QString writeTextFile(const QString& target, const QString& requested, const QString& content, bool replace,
                      const WriteCallback& onWrite);
QString editTextFile(const QString& target, const QString& requested, const QList<EditHunk>& edits, const WriteCallback& onWrite);
QCoro::Task<QString> transferItem(QString source, QString destination, bool copy, MoveCallback onMove,
                                  CancellationToken cancellation);
QString trashItem(const QString& target, const QString& requested);

}  // namespace LocalFiles
