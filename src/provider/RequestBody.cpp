#include "provider/RequestBody.h"

#include <QCoroFuture>
#include <QJsonDocument>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace requestbody {

namespace {

// Its own pool, so a body never queues behind the global pool's long work.
// Kept for the whole process; its threads, once made, wait without a timeout,
// so none wakes while the program is torn down.
QThreadPool& writers()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(2);
        made->setExpiryTimeout(-1);
        return made;
    }();
    return *pool;
}

}  // namespace

QCoro::Task<QByteArray> compact(QJsonObject body)
{
    co_return co_await QtConcurrent::run(&writers(), [body] { return QJsonDocument(body).toJson(QJsonDocument::Compact); });
}

}  // namespace requestbody
