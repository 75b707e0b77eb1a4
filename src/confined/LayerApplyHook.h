#pragma once

#include <QByteArray>
#include <functional>

// For tests: what runs in the instant between the apply's look at a file of
// the working folder and its rename into place, with the file's relative
// path (the user's save may land there). Empty but in tests.
namespace layerapply {

std::function<void(const QByteArray& relative)>& beforeRenameHook();

}  // namespace layerapply
