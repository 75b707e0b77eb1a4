/*
 * Runs the store's marked-slot lookup on a pool thread and hands its answer to the awaiting
 * coroutine; the task owns its folder and reference.
 */
#include "attachments/MarkedSkinSlot.h"

#include "attachments/ChatImageStore.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace markedskinslot {

QCoro::Task<std::optional<SkinSlot>> read(QString folder, ChatImageReference reference)
{
    co_return co_await QtConcurrent::run([folder = std::move(folder), reference = std::move(reference)] {
        return ChatImageStore(folder).markedSkinSlot(reference);
    });
}

}  // namespace markedskinslot
