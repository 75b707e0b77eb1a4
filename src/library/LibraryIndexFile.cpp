/*
 * Reads the index file and sorts the result into loaded, missing or unreadable, with a message for
 * the user in the last case.
 */
#include "library/LibraryIndexFile.h"

#include "base/Json.h"
#include "base/OwnFile.h"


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
    const ownfile::Read file = ownfile::read(path, maxBytes);
    if (file.outcome == ownfile::Read::Outcome::missing)
        return load;
    // Assumed until decoding succeeds, so both failure paths below only have to fill in problem.
    load.outcome = LibraryIndexLoad::Outcome::unreadable;
    if (file.refused()) {
        load.problem = ownfile::problem(QStringLiteral("文件"), path, file);
        return load;
    }
    const QByteArray& bytes = file.bytes;
    try {
        // If decode() throws, the assignment does not happen and load.index stays empty.
        load.index = LibraryIndex::decode(bytes);
        load.outcome = LibraryIndexLoad::Outcome::loaded;
    } catch (const JsonDecodeError& error) {
        load.problem = error.message();
    }
    return load;
}

}  // namespace libraryindexfile
