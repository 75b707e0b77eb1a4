#include "provider/RequestBody.h"

#include "base/HexDigit.h"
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

}  // namespace

QByteArray withoutLoneSurrogates(const QByteArray& written)
{
    // The writer puts a valid pair out as UTF-8, so each surrogate it escapes stands alone.
    if (!written.contains("\\u"))
        return written;
    QByteArray out;
    out.reserve(written.size() + 64);
    const qsizetype size = written.size();
    qsizetype copied = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (written[i] != '\\' || i + 1 >= size)
            continue;
        if (written[i + 1] != 'u' || i + 5 >= size) {
            ++i;  // an escape of one character, perhaps a backslash
            continue;
        }
        int unit = 0;
        for (qsizetype k = i + 2; k < i + 6 && unit >= 0; ++k)
            unit = json::hexDigit(written[k]) < 0 ? -1 : unit * 16 + json::hexDigit(written[k]);
        if (unit < 0xD800 || unit > 0xDFFF) {
            i += 5;
            continue;
        }
        out.append(written.constData() + copied, i - copied);
        // A byte of a name that is not UTF-8, written as the views write it; any other half of a pair, U+FFFD.
        if (unit >= 0xDC80 && unit <= 0xDCFF)
            out.append("\\\\x").append(QByteArray::number(unit - 0xDC00, 16).rightJustified(2, '0'));
        else
            out.append("\\ufffd");
        i += 5;
        copied = i + 1;
    }
    if (copied == 0)
        return written;
    out.append(written.constData() + copied, size - copied);
    return out;
}

QCoro::Task<QByteArray> compact(QJsonObject body)
{
    co_return co_await QtConcurrent::run(&writers(), [body] { return withoutLoneSurrogates(QJsonDocument(body).toJson(QJsonDocument::Compact)); });
}

}  // namespace requestbody
