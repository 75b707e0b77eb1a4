#pragma once

#include "skins/SkinChanges.h"
#include "trace/ChatImageReference.h"

#include <QCoroTask>
#include <QString>
#include <optional>

// The sticker place a red frame on a stored chat picture points at, read and
// decoded on a pool thread: a screenshot takes tens of milliseconds to decode.
namespace markedskinslot {

// As ChatImageStore(folder).markedSkinSlot(reference) gives it; never throws.
QCoro::Task<std::optional<SkinSlot>> read(QString folder, ChatImageReference reference);

}  // namespace markedskinslot
