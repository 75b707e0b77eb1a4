#pragma once

#include "confined/ApplyProgress.h"

#include <QCoroTask>
#include <QString>

class Workspace;

// The layers of card-less confined runs that never got applied, or only in
// part: dropped at a quit while the run goes on (an application under way
// stops between two changes), or left by a crash or a kill and removed at
// the next start. The run's record gets a line saying what was written, saved
// before the layer goes, also on the step of its command.
namespace leftconfinedruns {

inline const QString quitLine = QStringLiteral("应用退出时隔离运行尚未结束：运行已停止，其改动未写入工作目录。");
inline const QString crashLine = QStringLiteral("隔离运行未正常结束（应用意外退出）：其改动未写入工作目录，已丢弃。");

// The line of an application that began and did not end: stopped by a quit, or cut by a crash or a kill.
QString partialLine(const ApplyProgress::Partial& partial, bool quit);

// At the start, once the history is loaded.
QCoro::Task<> recover(Workspace& workspace);
// At the quit, before the last save.
void dropAtQuit(Workspace& workspace);

}  // namespace leftconfinedruns
