/*
 * Builds a thread pool with a thread limit and a negative expiry timeout, which keeps idle threads
 * alive.
 */
#include "base/KeptPool.h"

#include <QThreadPool>

namespace keptpool {

QThreadPool* make(int threads)
{
    auto* pool = new QThreadPool;
    pool->setMaxThreadCount(threads);
    pool->setExpiryTimeout(-1);
    return pool;
}

}  // namespace keptpool
