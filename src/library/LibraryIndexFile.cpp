#include "library/LibraryIndexFile.h"

#include "base/AtomicFile.h"
#include "base/FileError.h"
#include "base/Json.h"

#include <QFile>
#include <cerrno>

QString LibraryIndexLoad::message() const
{
    switch (outcome) {
    case Outcome::loaded:
    case Outcome::missing:
        return {};
    case Outcome::movedAside:
        return QStringLiteral("资料索引读取失败。\n") + problem + QStringLiteral("\n原索引已保留为 ") + keptCopy +
               QStringLiteral("。");
    case Outcome::unreadable:
        return QStringLiteral("资料索引读取失败。\n") + problem;
    }
    return {};
}

namespace libraryindexfile {

LibraryIndexLoad read(const QString& path, const QDateTime& now)
{
    LibraryIndexLoad load;
    QFile file(path);
    if (!file.exists()) {
        load.outcome = LibraryIndexLoad::Outcome::missing;
        return load;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        load.outcome = LibraryIndexLoad::Outcome::unreadable;
        load.problem = file.errorString();
        return load;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        load.outcome = LibraryIndexLoad::Outcome::unreadable;
        load.problem = file.errorString();
        return load;
    }
    file.close();
    try {
        load.index = LibraryIndex::decode(bytes);
        load.outcome = LibraryIndexLoad::Outcome::loaded;
        return load;
    } catch (const JsonDecodeError& error) {
        load.problem = error.message();
    }

    const QString base = path + QStringLiteral(".unreadable-") + now.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int attempt = 1;; ++attempt) {
        const QString candidate = attempt == 1 ? base : base + QStringLiteral("-%1").arg(attempt);
        try {
            atomicfile::renameNoReplace(path, candidate);
            load.outcome = LibraryIndexLoad::Outcome::movedAside;
            load.keptCopy = candidate;
            return load;
        } catch (const FileError& error) {
            if (error.code() == EEXIST && attempt < 1000)
                continue;
            load.outcome = LibraryIndexLoad::Outcome::unreadable;
            load.problem += QLatin1Char('\n') + QString::fromUtf8(error.what());
            return load;
        }
    }
}

}  // namespace libraryindexfile
