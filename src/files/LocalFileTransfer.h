#pragma once

#include "base/CancellationToken.h"

#include <QCoroTask>
#include <QString>
#include <functional>

namespace LocalFiles {

// Copies (copy true) or moves source to destination, the complete new path.
// Never replaces anything at destination; a copy appears there in one step
// (staged in a hidden folder beside it, then renamed without replacing) and
// leaves nothing behind when it fails. A move is one rename on the same file
// system, else a staged copy, the same rename and the removal of the source.
// A symbolic link is moved or copied as the link. The work runs on a worker
// thread; cancellation is honoured before it starts and before the final
// rename (Cancelled). Throws FileError otherwise.
QCoro::Task<> transfer(QString source, QString destination, bool copy, CancellationToken cancellation = CancellationToken::none());

namespace detail {
// Tests only: runs on the worker thread after a copy was staged, before the final rename.
void setTransferStagedHook(std::function<void()> hook);
}  // namespace detail

}  // namespace LocalFiles
