#include "library/LibraryIndexFile.h"

#include "base/Json.h"

#include <QFile>

QString LibraryIndexLoad::message() const
{
    if (outcome != Outcome::unreadable)
        return {};
    return QStringLiteral("资料索引读取失败。\n") + problem;
}

namespace libraryindexfile {

LibraryIndexLoad read(const QString& path)
{
    LibraryIndexLoad load;
    QFile file(path);
    if (!file.exists()) {
        load.outcome = LibraryIndexLoad::Outcome::missing;
        return load;
    }
    load.outcome = LibraryIndexLoad::Outcome::unreadable;
    if (!file.open(QIODevice::ReadOnly)) {
        load.problem = file.errorString();
        return load;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        load.problem = file.errorString();
        return load;
    }
    file.close();
    try {
        load.index = LibraryIndex::decode(bytes);
        load.outcome = LibraryIndexLoad::Outcome::loaded;
    } catch (const JsonDecodeError& error) {
        load.problem = error.message();
    }
    return load;
}

}  // namespace libraryindexfile
