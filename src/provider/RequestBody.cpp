#include "provider/RequestBody.h"

#include "base/KeptPool.h"

#include <QCoroFuture>
#include <QJsonDocument>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace requestbody {

namespace {

// Its own pool, so a body never queues behind the global pool's long work.
QThreadPool& writers()
{
    static QThreadPool* pool = keptpool::make(2);
    return *pool;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

QByteArray withoutLoneSurrogates(const QByteArray& json)
{
    // The writer puts a valid pair out as UTF-8, so each surrogate it escapes stands alone.
    if (!json.contains("\\u"))
        return json;
    QByteArray out;
    out.reserve(json.size() + 64);
    const qsizetype size = json.size();
    qsizetype copied = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (json[i] != '\\' || i + 1 >= size)
            continue;
        if (json[i + 1] != 'u' || i + 5 >= size) {
            ++i;  // an escape of one character, perhaps a backslash
            continue;
        }
        int unit = 0;
        for (qsizetype k = i + 2; k < i + 6 && unit >= 0; ++k)
            unit = hexDigit(json[k]) < 0 ? -1 : unit * 16 + hexDigit(json[k]);
        if (unit < 0xD800 || unit > 0xDFFF) {
            i += 5;
            continue;
        }
        out.append(json.constData() + copied, i - copied);
        // A byte of a name that is not UTF-8, written as the views write it; any other half of a pair, U+FFFD.
        if (unit >= 0xDC80 && unit <= 0xDCFF)
            out.append("\\\\x").append(QByteArray::number(unit - 0xDC00, 16).rightJustified(2, '0'));
        else
            out.append("\\ufffd");
        i += 5;
        copied = i + 1;
    }
    if (copied == 0)
        return json;
    out.append(json.constData() + copied, size - copied);
    return out;
}

QCoro::Task<QByteArray> compact(QJsonObject body)
{
    co_return co_await QtConcurrent::run(&writers(), [body] { return withoutLoneSurrogates(QJsonDocument(body).toJson(QJsonDocument::Compact)); });
}

}  // namespace requestbody
