#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>

// A model request's body as compact JSON, written on a thread of its own: a
// turn's messages and tool schemas run to megabytes, which the window must
// not wait for.
namespace requestbody {

QCoro::Task<QByteArray> compact(QJsonObject body);

}  // namespace requestbody
