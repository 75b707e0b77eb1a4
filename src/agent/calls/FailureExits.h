#pragma once

#include "trace/ChatOperation.h"

#include <exception>

// What the loop's own file writes leave behind when they fail: the save of a
// reply's code fence and the overwrite of a delivered file. Pure.
namespace failureexits {

// The save of a reply's file (save_text) failed with error.
struct SaveFailure {
    ChatOperation::State operation;   // interrupted for a redirect or a stop, else failed
    bool nextRound = false;           // a redirect: the turn goes on with the steering round
};
SaveFailure saveFailed(const std::exception_ptr& error);

inline const QString redirectedWrite = QStringLiteral("写入文件时收到了新的补充要求，这次写入没有完成。请重新发送要求。");

// The overwrite of a delivered file failed: its record ends failed and the
// turn ends with this error; a redirect, which carries no text of its own,
// becomes a WorkspaceError the user can read.
std::exception_ptr overwriteFailed(const std::exception_ptr& error);

}  // namespace failureexits
