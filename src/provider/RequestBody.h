#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>

// A model request's body as compact JSON, written on a thread of its own: a
// turn's messages and tool schemas run to megabytes, which the window must
// not wait for.
namespace requestbody {

QCoro::Task<QByteArray> compact(QJsonObject body);

// A half of a surrogate pair with no other half (a file name's byte that is
// not UTF-8 is held as one) is not text a strict JSON reader takes: such a
// byte is written as the text "\xNN", any other half as U+FFFD.
QByteArray withoutLoneSurrogates(const QByteArray& written);

}  // namespace requestbody
