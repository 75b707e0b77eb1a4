#pragma once

#include <QJsonObject>
#include <QList>

namespace LocalFiles {

// The nine function-tool schemas, one per operation in allOperations() order.
// Built fresh on every call.
QList<QJsonObject> definitions();

}  // namespace LocalFiles
