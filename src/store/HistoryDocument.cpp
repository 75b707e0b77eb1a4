/*
 * Forwards encoding to the parallel writer and decoding to the JSON reader.
 */
#include "store/HistoryDocument.h"

#include "store/HistoryJsonReader.h"
#include "store/HistoryParallelWriter.h"

namespace historydocument {

QByteArray encode(const History& history)
{
    return historyparallelwriter::encode(history);
}

History decode(const QByteArray& bytes)
{
    // A root that cannot be split into elements is decoded whole through Qt's tree.
    return historyjsonreader::decode(bytes);
}

}  // namespace historydocument
