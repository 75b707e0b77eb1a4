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

}  // namespace

QCoro::Task<QByteArray> compact(QJsonObject body)
{
    co_return co_await QtConcurrent::run(&writers(), [body] { return QJsonDocument(body).toJson(QJsonDocument::Compact); });
}

}  // namespace requestbody
