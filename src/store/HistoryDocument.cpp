#include "store/HistoryDocument.h"

#include "store/HistoryJsonReader.h"
#include "store/HistoryJsonWriter.h"

namespace historydocument {

QByteArray encode(const History& history)
{
    return historyjsonwriter::encode(history);
}

History decode(const QByteArray& bytes)
{
    return historyjsonreader::decode(bytes);
}

}  // namespace historydocument
