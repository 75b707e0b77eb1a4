#pragma once

#include "base/StoredUrl.h"

#include <QCoroTask>

class Workspace;

// The working folder of the shown conversation and of the workspace.
namespace conversationfolder {

// Gives the shown conversation (when one is) and the history this folder and
// saves; a failed save puts the history back as it was. True when saved.
QCoro::Task<bool> attach(Workspace& workspace, StoredUrl folder);
// Makes the folder the working folder outside the chat area and saves; the
// active project stays only when the folder is one of its working folders.
QCoro::Task<bool> useProject(Workspace& workspace, StoredUrl folder);

}  // namespace conversationfolder
