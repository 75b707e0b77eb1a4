/*
 * Queues callables for the application object's event loop; a coroutine resumes through that same
 * queue.
 */
#include "base/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>

void postToMainThread(std::function<void()> fn)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

void resumeSoon(std::coroutine_handle<> handle)
{
    postToMainThread([handle] { handle.resume(); });
}
